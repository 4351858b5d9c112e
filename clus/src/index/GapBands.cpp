/*
 * Builds the box hierarchy once and sums up each node in two ways for the header's search: the
 * last position inside, fixed at construction, and the common group, worked out anew from the
 * grouping given to each search.
 */
#include "index/GapBands.h"

#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

std::vector<std::uint32_t> all_positions(std::size_t count)
{
    std::vector<std::uint32_t> positions(count);
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

} // namespace

// `m_boxes` is declared before `m_hierarchy`, so the boxes are already moved in when the hierarchy
// is built from them.
GapBands::GapBands(std::vector<BoundingBox> boxes)
    : m_boxes(std::move(boxes)), m_hierarchy(m_boxes, all_positions(m_boxes.size()))
{
    const std::vector<std::uint32_t>& members = m_hierarchy.members();
    // Pairs need two > one, so a node whose last position is not beyond `one` can be skipped
    // whole.
    for (const BoxHierarchy::Node& node : m_hierarchy.nodes())
        m_last.push_back(*std::max_element(members.begin() + node.begin, members.begin() + node.end));
}

std::vector<std::size_t> GapBands::groups_of_nodes(const std::vector<std::size_t>& group) const
{
    // Children follow their parents, so going backwards meets them first.
    const std::vector<BoxHierarchy::Node>& nodes = m_hierarchy.nodes();
    const std::vector<std::uint32_t>& members = m_hierarchy.members();
    std::vector<std::size_t> node_groups(nodes.size());
    for (std::size_t at = nodes.size(); at-- > 0;) {
        const BoxHierarchy::Node& node = nodes[at];
        if (!node.leaf()) {
            const std::size_t first = node_groups[at + 1];
            // Two mixed children compare equal, which leaves the parent mixed too.
            node_groups[at] = first == node_groups[node.second_child] ? first : mixed;
            continue;
        }
        node_groups[at] = group[members[node.begin]];
        for (std::uint32_t item = node.begin + 1; item < node.end; ++item) {
            // Once mixed, a leaf stays so: groups 4, 7, 4 give 4, then `mixed`, from which the
            // last 4 differs again.
            if (group[members[item]] != node_groups[at]) node_groups[at] = mixed;
        }
    }
    return node_groups;
}

} // namespace Korvex::PointCloud::Facade
