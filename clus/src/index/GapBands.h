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
        const auto tells_none = [](std::uint32_t, const BoxHierarchy::Node&, double) { return false; };
        for_each_pair(low, high, group, action, tells_none,
                      [](std::uint32_t, std::uint32_t, double) { return false; });
    }

    /// The same, where `told(one, node, gap)` may say of a node of several boxes, at `gap` from the box at
    /// `one`, that its pairs with `one` need no look: those pairs go to `pass_by(one, two, gap)` at once,
    /// and to `action` in their place in the order only where `pass_by` declines them. The members of a
    /// node are the positions from `node.begin` to `node.end` of `members()`.
    template <typename Action, typename Told, typename PassBy>
    void for_each_pair(double low, double high, const std::vector<std::size_t>& group, Action action,
                       Told told, PassBy pass_by) const
    {
        const std::vector<std::size_t> node_groups = groups_of_nodes(group);
        const std::vector<std::uint32_t>& members = m_hierarchy.members();
        std::vector<std::pair<std::uint32_t, double>> found;
        for (std::uint32_t one = 0; one < m_boxes.size(); ++one) {
            if (group[one] == alone) continue;
            found.clear();
            const BoundingBox& box = m_boxes[one];
            const auto in_band = [&](std::uint32_t two, auto then) {
                if (two <= one || group[two] == group[one] || group[two] == alone) return;
                const double gap = banded_gap(box, m_boxes[two]);
                if (gap >= low && gap < high) then(two, gap);
            };
            const auto keep = [&](std::uint32_t two, double gap) { found.emplace_back(two, gap); };
            const auto passes_over = [&](std::uint32_t at) {
                if (m_last[at] <= one || node_groups[at] == group[one] || node_groups[at] == alone)
                    return true;
                const BoxHierarchy::Node& node = m_hierarchy.nodes()[at];
                const double gap = banded_gap(box, node.box);
                if (gap >= high || largest_banded_gap(box, node.box) < low) return true;
                if (node.end - node.begin < 2 || !told(one, node, gap)) return false;
                for (std::uint32_t item = node.begin; item < node.end; ++item) {
                    in_band(members[item], [&](std::uint32_t two, double gap_of_two) {
                        if (!pass_by(one, two, gap_of_two)) keep(two, gap_of_two);
                    });
                }
                return true;
            };
            m_hierarchy.walk(passes_over, [&](std::uint32_t two) { in_band(two, keep); });
            std::ranges::sort(found);
            for (const auto& [two, gap] : found)
                action(one, two, gap);
        }
    }

    /// The positions of the boxes, grouped by node of the hierarchy that the search walks.
    const std::vector<std::uint32_t>& members() const { return m_hierarchy.members(); }

private:
    /// A node's group is that of all its boxes, or `mixed`; a node of boxes that are all `alone` is passed
    /// over as if it were of the same group as any box.
    static constexpr std::size_t mixed = -1;

    std::vector<std::size_t> groups_of_nodes(const std::vector<std::size_t>& group) const;

    std::vector<BoundingBox> m_boxes;
    BoxHierarchy m_hierarchy;
    std::vector<std::uint32_t> m_last; ///< by node, the last position inside
};

} // namespace Korvex::PointCloud::Facade
