#include "index/GapBands.h"

#include "index/MedianSplit.h"

#include <algorithm>
#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr std::uint32_t leaf_size = 8;

double centre(const Box& box, std::size_t axis)
{
    return 0.5 * (box.low[axis] + box.high[axis]);
}

} // namespace

GapBands::GapBands(std::vector<Box> boxes) : m_boxes(std::move(boxes)), m_order(m_boxes.size())
{
    std::iota(m_order.begin(), m_order.end(), 0);
    if (!m_order.empty()) build(0, static_cast<std::uint32_t>(m_order.size()));
}

std::uint32_t GapBands::build(std::uint32_t begin, std::uint32_t end)
{
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back({{}, begin, end, 0, 0});
    for (std::uint32_t at = begin; at < end; ++at) {
        m_nodes[index].box.add(m_boxes[m_order[at]]);
        m_nodes[index].last = std::max(m_nodes[index].last, m_order[at]);
    }
    if (end - begin <= leaf_size) return index;

    const std::uint32_t middle =
        split_at_median(m_order, begin, end,
                        [&](std::uint32_t item, std::size_t axis) { return centre(m_boxes[item], axis); });
    build(begin, middle);
    m_nodes[index].second_child = build(middle, end);
    return index;
}

std::vector<std::size_t> GapBands::groups_of_nodes(const std::vector<std::size_t>& group) const
{
    // Children follow their parents, so going backwards meets them first.
    std::vector<std::size_t> node_groups(m_nodes.size());
    for (std::size_t at = m_nodes.size(); at-- > 0;) {
        const Node& node = m_nodes[at];
        if (node.second_child != 0) {
            const std::size_t first = node_groups[at + 1];
            node_groups[at] = first == node_groups[node.second_child] ? first : mixed;
            continue;
        }
        node_groups[at] = group[m_order[node.begin]];
        for (std::uint32_t item = node.begin + 1; item < node.end; ++item) {
            if (group[m_order[item]] != node_groups[at]) node_groups[at] = mixed;
        }
    }
    return node_groups;
}

void GapBands::collect(std::uint32_t one, double low, double high, const std::vector<std::size_t>& group,
                       const std::vector<std::size_t>& node_groups,
                       std::vector<std::pair<std::uint32_t, double>>& found) const
{
    if (m_nodes.empty()) return;
    const Box& box = m_boxes[one];
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        const Node& node = m_nodes[at];
        if (node.last <= one || node_groups[at] == group[one] || node_groups[at] == alone) continue;
        if (box.gap(node.box) >= high || box.largest_gap(node.box) < low) continue;
        if (node.second_child != 0) {
            pending.push_back(node.second_child);
            pending.push_back(at + 1);
            continue;
        }
        for (std::uint32_t item = node.begin; item < node.end; ++item) {
            const std::uint32_t two = m_order[item];
            if (two <= one || group[two] == group[one] || group[two] == alone) continue;
            const double gap = box.gap(m_boxes[two]);
            if (gap >= low && gap < high) found.emplace_back(two, gap);
        }
    }
}

} // namespace Korvex::PointCloud::Facade
