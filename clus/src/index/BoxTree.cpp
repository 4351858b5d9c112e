/*
 * Divides the boxes once, at construction: those with points go into the hierarchy, the others
 * into an ascending list whose members join an answer unmeasured. `near` draws on both and sorts
 * the result, which gives `for_each_pair_within` its order.
 */
#include "index/BoxTree.h"

#include "facade/Rounding.h"

#include <algorithm>

namespace Korvex::PointCloud::Facade {

namespace {

std::vector<std::uint32_t> positions_with_points(const std::vector<BoundingBox>& boxes)
{
    std::vector<std::uint32_t> positions;
    for (std::size_t position = 0; position < boxes.size(); ++position) {
        if (!boxes[position].empty()) positions.push_back(static_cast<std::uint32_t>(position));
    }
    return positions;
}

} // namespace

// The hierarchy is built from `m_boxes`, not from the moved-from parameter, so `m_boxes` must stay
// declared before it.
BoxTree::BoxTree(std::vector<BoundingBox> boxes)
    : m_boxes(std::move(boxes)), m_hierarchy(m_boxes, positions_with_points(m_boxes))
{
    for (std::size_t position = 0; position < m_boxes.size(); ++position) {
        if (m_boxes[position].empty()) m_empty.push_back(position);
    }
}

std::vector<std::size_t> BoxTree::near(const BoundingBox& box, double reach, std::size_t from) const
{
    std::vector<std::size_t> found(std::ranges::lower_bound(m_empty, from), m_empty.end());
    const std::vector<std::uint32_t>& members = m_hierarchy.members();
    // An empty `box` has no gap to measure, so it gets every position from `from` on.
    if (box.empty()) {
        std::ranges::copy_if(members, std::back_inserter(found), [&](std::size_t at) { return at >= from; });
    } else {
        // The cut of `Cluster::clearly_farther_than`, whose tests this spares: the two change together.
        const double limit2 = generous_square(reach);
        const auto out_of_reach = [&](const BoundingBox& other) { return other.gap2(box) > limit2; };
        m_hierarchy.walk([&](std::uint32_t node) { return out_of_reach(m_hierarchy.nodes()[node].box); },
                         [&](std::size_t position) {
                             if (position >= from && !out_of_reach(m_boxes[position]))
                                 found.push_back(position);
                         });
    }
    // The walk goes by node, not by position: with `from` 3, empty boxes {1, 4} and a walk that
    // meets 7 and then 3, 4, 7, 3 becomes 3, 4, 7.
    std::ranges::sort(found);
    return found;
}

} // namespace Korvex::PointCloud::Facade
