#pragma once

#include "KorvexUtil/BoundingBox.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// The gap of two boxes as a band of gaps measures it: rooted, and then made a part in a billion shorter.
/// The distance of two points, one in each box, is rooted from differences no smaller, and the shortening
/// is far more than the two roundings can differ by, so the gap never exceeds a distance that it stands for.
inline double banded_gap(const BoundingBox& one, const BoundingBox& other)
{
    return std::sqrt(one.gap2(other)) * (1 - 1e-9);
}

/// No box inside `outer` has a larger banded gap to `box`. It is rounded as the banded gap is, from
/// differences that are no smaller, so it bounds the gaps exactly as they are computed.
inline double largest_banded_gap(const BoundingBox& box, const BoundingBox& outer)
{
    double sum = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double apart =
            std::max({0.0, outer.high[axis] - box.high[axis], box.low[axis] - outer.low[axis]});
        sum += apart * apart;
    }
    return std::sqrt(sum) * (1 - 1e-9);
}

/// Boxes grouped in a hierarchy of enclosing boxes, a few to a leaf, each node split at the median of its
/// boxes' centres. A walk passes over a whole node where its enclosing box rules out every box inside,
/// which a gap test may do, since the gap to an enclosing box is never more than to a box inside it, as
/// computed: it is rounded the same way from differences no larger.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md.
class BoxHierarchy {
public:
    struct Node {
        BoundingBox box;
        std::uint32_t begin; ///< range in `members()`
        std::uint32_t end;
        std::uint32_t parent;
        std::uint32_t second_child; ///< the first child follows its parent; 0 for a leaf

        bool leaf() const { return second_child == 0; }
    };

    static constexpr std::uint32_t no_parent = -1;

    /// Over the `members`, positions in `boxes` whose boxes hold points.
    BoxHierarchy(const std::vector<BoundingBox>& boxes, std::vector<std::uint32_t> members);

    /// Parents come before their children, and the root first.
    const std::vector<Node>& nodes() const { return m_nodes; }

    /// The members, grouped by node.
    const std::vector<std::uint32_t>& members() const { return m_members; }

    /// Calls `visit(member)` for each member of every leaf that neither it nor a node above it is passed
    /// over by: `passes_over(node)` is given the node's place in `nodes()`.
    template <typename PassesOver, typename Visit>
    void walk(PassesOver passes_over, Visit visit) const
    {
        if (m_nodes.empty()) return;
        std::vector<std::uint32_t> pending{0};
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            if (passes_over(at)) continue;
            const Node& node = m_nodes[at];
            if (!node.leaf()) {
                pending.push_back(node.second_child);
                pending.push_back(at + 1);
                continue;
            }
            for (std::uint32_t item = node.begin; item < node.end; ++item)
                visit(m_members[item]);
        }
    }

private:
    std::uint32_t build(const std::vector<BoundingBox>& boxes, std::uint32_t begin, std::uint32_t end,
                        std::uint32_t parent);

    std::vector<std::uint32_t> m_members;
    std::vector<Node> m_nodes;
};

} // namespace Korvex::PointCloud::Facade
