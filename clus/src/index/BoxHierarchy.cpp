/*
 * Builds the tree top down into one flat vector: each call adds its own node before those of its
 * halves, so the first child always lands right after its parent.
 */
#include "index/BoxHierarchy.h"

#include "index/MedianSplit.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr std::uint32_t leaf_size = 8;

} // namespace

BoxHierarchy::BoxHierarchy(const std::vector<BoundingBox>& boxes, std::vector<std::uint32_t> members)
    : m_members(std::move(members))
{
    if (!m_members.empty()) build(boxes, 0, static_cast<std::uint32_t>(m_members.size()), no_parent);
}

std::uint32_t BoxHierarchy::build(const std::vector<BoundingBox>& boxes, std::uint32_t begin,
                                  std::uint32_t end, std::uint32_t parent)
{
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    // Zero stands for a leaf until a second child is known; the root holds place 0, so no child
    // can.
    m_nodes.push_back({{}, begin, end, parent, 0});
    BoundingBox enclosing;
    for (std::uint32_t at = begin; at < end; ++at)
        enclosing.extend(boxes[m_members[at]]);
    m_nodes[index].box = enclosing;
    if (end - begin <= leaf_size) return index;

    const std::uint32_t middle =
        split_at_median(m_members, begin, end, [&](std::uint32_t item, std::size_t axis) {
            return 0.5 * (boxes[item].low[axis] + boxes[item].high[axis]);
        });
    build(boxes, begin, middle, index);
    // The right side is evaluated first, so `m_nodes[index]` is looked up after the recursion,
    // whose growth of the vector may move the nodes.
    m_nodes[index].second_child = build(boxes, middle, end, index);
    return index;
}

} // namespace Korvex::PointCloud::Facade
