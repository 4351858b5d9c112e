#include "index/BoxTree.h"

#include "facade/Rounding.h"
#include "index/MedianSplit.h"

#include <algorithm>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr std::uint32_t leaf_size = 8;

bool is_empty(const BoundingBox& box)
{
    return !(box.low[0] <= box.high[0] && box.low[1] <= box.high[1] && box.low[2] <= box.high[2]);
}

double centre(const BoundingBox& box, std::size_t axis)
{
    return 0.5 * (box.low[axis] + box.high[axis]);
}

} // namespace

BoxTree::BoxTree(std::vector<BoundingBox> boxes) : m_boxes(std::move(boxes))
{
    for (std::size_t position = 0; position < m_boxes.size(); ++position) {
        if (is_empty(m_boxes[position])) {
            m_empty.push_back(position);
        } else {
            m_order.push_back(static_cast<std::uint32_t>(position));
        }
    }
    if (!m_order.empty()) build(0, static_cast<std::uint32_t>(m_order.size()));
}

std::uint32_t BoxTree::build(std::uint32_t begin, std::uint32_t end)
{
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back({{}, begin, end, 0});
    BoundingBox enclosing;
    for (std::uint32_t at = begin; at < end; ++at)
        enclosing.extend(m_boxes[m_order[at]]);
    m_nodes[index].box = enclosing;
    if (end - begin <= leaf_size) return index;

    const std::uint32_t middle =
        split_at_median(m_order, begin, end,
                        [&](std::uint32_t item, std::size_t axis) { return centre(m_boxes[item], axis); });
    build(begin, middle);
    m_nodes[index].second_child = build(middle, end);
    return index;
}

/// Adds the positions from `from` on.
void BoxTree::collect(const BoundingBox& box, double limit2, std::size_t from,
                      std::vector<std::size_t>& found) const
{
    if (m_nodes.empty()) return;
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
        const Node& node = m_nodes[pending.back()];
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (node.box.gap2(box) > limit2) continue;
        if (node.second_child != 0) {
            pending.push_back(node.second_child);
            pending.push_back(at + 1);
            continue;
        }
        for (std::uint32_t item = node.begin; item < node.end; ++item) {
            const std::size_t position = m_order[item];
            if (position >= from && !(m_boxes[position].gap2(box) > limit2)) found.push_back(position);
        }
    }
}

std::vector<std::size_t> BoxTree::near(const BoundingBox& box, double reach) const
{
    return near(box, reach, 0);
}

std::vector<std::size_t> BoxTree::near(const BoundingBox& box, double reach, std::size_t from) const
{
    std::vector<std::size_t> found(std::ranges::lower_bound(m_empty, from), m_empty.end());
    if (is_empty(box)) {
        std::ranges::copy_if(m_order, std::back_inserter(found), [&](std::size_t at) { return at >= from; });
    } else {
        collect(box, generous_square(reach), from, found);
    }
    std::ranges::sort(found);
    return found;
}

} // namespace Korvex::PointCloud::Facade
