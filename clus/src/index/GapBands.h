#pragma once

#include "index/BoxHierarchy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Boxes in a fixed order, each in a group, searched for the pairs of different groups whose gap lies in a
/// band. The bands of a search that widens step by step are found without visiting again and again the
/// pairs of the earlier bands, or those of one group: whole sets of boxes are passed over when their
/// enclosing box is too near, too far or of the same group.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md, and its one exception,
/// which is this one's.
class GapBands {
public:
    explicit GapBands(std::vector<BoundingBox> boxes);

    std::size_t size() const { return m_boxes.size(); }
    const BoundingBox& box(std::size_t position) const { return m_boxes[position]; }

    /// A group whose boxes pair with none.
    static constexpr std::size_t alone = -2;

    /// Calls `action(one, two, gap)` for the positions one < two of different groups whose `banded_gap` is
    /// at least `low` and less than `high`, in the order of one and then of two. Boxes of the group `alone`
    /// are left out.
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
    /// A node's group is that of all its boxes, or `mixed`; a node of boxes that are all `alone` is passed
    /// over as if it were of the same group as any box.
    static constexpr std::size_t mixed = -1;

    std::vector<std::size_t> groups_of_nodes(const std::vector<std::size_t>& group) const;
    void collect(std::uint32_t one, double low, double high, const std::vector<std::size_t>& group,
                 const std::vector<std::size_t>& node_groups,
                 std::vector<std::pair<std::uint32_t, double>>& found) const;

    std::vector<BoundingBox> m_boxes;
    BoxHierarchy m_hierarchy;
    std::vector<std::uint32_t> m_last; ///< by node, the last position inside
};

} // namespace Korvex::PointCloud::Facade
