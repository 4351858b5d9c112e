#pragma once

#include "KorvexClus/Facade_Util.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// The smallest box around a set of points.
struct Box {
    std::array<double, 3> low{invalid_dist, invalid_dist, invalid_dist};
    std::array<double, 3> high{-invalid_dist, -invalid_dist, -invalid_dist};

    void add(const geo_point_t& point)
    {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], point[axis]);
            high[axis] = std::max(high[axis], point[axis]);
        }
    }
    void add(const Box& other)
    {
        add(geo_point_t{other.low[0], other.low[1], other.low[2]});
        add(geo_point_t{other.high[0], other.high[1], other.high[2]});
    }

    /// No point of one box lies closer than this to a point of the other. The distance of two points is
    /// rounded as the gap is, and the factor leaves room for any difference in that rounding. Measured
    /// along the first `naxes` axes only, it is never more than along all three.
    double gap(const Box& other, std::size_t naxes = 3) const
    {
        double sum = 0;
        for (std::size_t axis = 0; axis < naxes; ++axis) {
            const double apart = std::max({0.0, other.low[axis] - high[axis], low[axis] - other.high[axis]});
            sum += apart * apart;
        }
        return std::sqrt(sum) * (1 - 1e-9);
    }

    /// No box inside `outer` has a larger gap to this one. It is rounded as the gap is, from differences
    /// that are no smaller, so it bounds the gaps exactly as they are computed.
    double largest_gap(const Box& outer) const
    {
        double sum = 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double apart = std::max({0.0, outer.high[axis] - high[axis], low[axis] - outer.low[axis]});
            sum += apart * apart;
        }
        return std::sqrt(sum) * (1 - 1e-9);
    }
};

/// Boxes in a fixed order, each in a group, searched for the pairs of different groups whose gap lies in a
/// band. The bands of a search that widens step by step are found without visiting again and again the
/// pairs of the earlier bands, or those of one group: whole sets of boxes are passed over when their
/// enclosing box is too near, too far or of the same group.
class GapBands {
public:
    explicit GapBands(std::vector<Box> boxes);

    std::size_t size() const { return m_boxes.size(); }
    const Box& box(std::size_t position) const { return m_boxes[position]; }

    /// A group whose boxes pair with none.
    static constexpr std::size_t alone = -2;

    /// Calls `action(one, two, gap)` for the positions one < two of different groups whose gap is at least
    /// `low` and less than `high`, in the order of one and then of two. Boxes of the group `alone` are
    /// left out.
    template <typename Action>
    void for_each_pair(double low, double high, const std::vector<std::size_t>& group, Action action) const
    {
        const std::vector<std::size_t> node_groups = groups_of_nodes(group);
        std::vector<std::pair<std::uint32_t, double>> found;
        for (std::uint32_t one = 0; one < m_boxes.size(); ++one) {
            if (group[one] == alone) continue;
            found.clear();
            collect(one, low, high, group, node_groups, found);
            std::ranges::sort(found);
            for (const auto& [two, gap] : found)
                action(one, two, gap);
        }
    }

private:
    struct Node {
        Box box;
        std::uint32_t begin; ///< range in `m_order`
        std::uint32_t end;
        std::uint32_t last;         ///< the last position inside
        std::uint32_t second_child; ///< the first child follows its parent; 0 for a leaf
    };

    /// A node's group is that of all its boxes, or `mixed`; a node of boxes that are all `alone` is passed
    /// over as if it were of the same group as any box.
    static constexpr std::size_t mixed = -1;

    std::uint32_t build(std::uint32_t begin, std::uint32_t end);
    std::vector<std::size_t> groups_of_nodes(const std::vector<std::size_t>& group) const;
    void collect(std::uint32_t one, double low, double high, const std::vector<std::size_t>& group,
                 const std::vector<std::size_t>& node_groups,
                 std::vector<std::pair<std::uint32_t, double>>& found) const;

    std::vector<Box> m_boxes;
    std::vector<std::uint32_t> m_order; ///< the positions grouped by node
    std::vector<Node> m_nodes;
};

} // namespace Korvex::PointCloud::Facade
