#include "KorvexClus/FlatGraph.h"

#include "geometry/DisjointSets.h"

#include <algorithm>
#include <numeric>

namespace Korvex::PointCloud::Facade {

template <typename Weight>
void FlatGraph<Weight>::add_edges(std::span<const Edge> edges)
{
    m_edges.reserve(m_edges.size() + edges.size());
    for (const Edge& edge : edges)
        add_new_edge(edge.source, edge.target, edge.weight);

    // Chain the edges of each lower vertex in their order; within a chain, a higher vertex met again is a
    // repeat.
    constexpr std::uint32_t none = -1;
    std::vector<std::uint32_t> first(m_nvertices, none);
    std::vector<std::uint32_t> next(m_edges.size());
    for (std::size_t at = m_edges.size(); at-- > 0;)
        next[at] = std::exchange(first[std::min(m_edges[at].source, m_edges[at].target)], at);

    std::vector<std::uint32_t> last_met_from(m_nvertices, none);
    for (std::uint32_t lower = 0; lower < m_nvertices; ++lower) {
        for (std::uint32_t at = first[lower]; at != none; at = next[at]) {
            Edge& edge = m_edges[at];
            if (std::exchange(last_met_from[std::max(edge.source, edge.target)], lower) == lower)
                edge.source = none;
        }
    }
    std::erase_if(m_edges, [](const Edge& edge) { return edge.source == none; });
}

template <typename Weight>
void FlatGraph<Weight>::lay_out_neighbours() const
{
    m_first_neighbour.assign(m_nvertices + 1, 0);
    for (const Edge& edge : m_edges) {
        ++m_first_neighbour[edge.source + 1];
        ++m_first_neighbour[edge.target + 1];
    }
    std::partial_sum(m_first_neighbour.begin(), m_first_neighbour.end(), m_first_neighbour.begin());

    // Both directions of every edge are dealt out in place, and each short list sorted there: a big cluster's
    // graph would otherwise be held twice over while it is laid out. Equal neighbours keep the edges' order.
    m_neighbours.resize(2 * m_edges.size());
    std::vector<std::size_t> free_slot = m_first_neighbour;
    for (const Edge& edge : m_edges) {
        m_neighbours[free_slot[edge.source]++] = edge;
        m_neighbours[free_slot[edge.target]++] = {edge.target, edge.source, edge.weight};
    }
    for (std::size_t vertex = 0; vertex < m_nvertices; ++vertex) {
        std::stable_sort(m_neighbours.begin() + static_cast<std::ptrdiff_t>(m_first_neighbour[vertex]),
                         m_neighbours.begin() + static_cast<std::ptrdiff_t>(m_first_neighbour[vertex + 1]),
                         [](const Edge& a, const Edge& b) { return a.target < b.target; });
    }
}

template <typename Weight>
std::vector<int> FlatGraph<Weight>::component_labels() const
{
    DisjointSets components(m_nvertices);
    for (const Edge& edge : m_edges)
        components.join(edge.source, edge.target);
    return components.labels();
}

template class FlatGraph<float>;
template class FlatGraph<double>;

} // namespace Korvex::PointCloud::Facade
