/*
 * Sums up a cluster graph in one line of text, with the numbers of vertices and edges and a count
 * of each kind.
 */
#include "KorvexAux/ClusterHelpers.h"

#include "KorvexUtil/String.h"

#include <algorithm>
#include <map>

namespace Korvex::Aux {

namespace {

template <typename Kind>
std::string listed(const std::map<Kind, std::size_t>& counts)
{
    std::string text;
    // Each entry brings its own leading space, so an empty map adds nothing.
    for (const auto& [kind, count] : counts)
        text += String::format(" %s=%d", kind, count);
    return text;
}

} // namespace

std::string dumps(const cluster_graph_t& graph, bool detailed)
{
    std::map<char, std::size_t> vertices;
    for (const cluster_node_t& vertex : graph.vertices())
        ++vertices[vertex.code()];

    std::map<std::string, std::size_t> edges;
    if (detailed) {
        for (const auto& [a, b] : graph.edges()) {
            // Sorting the two codes counts an edge between 's' and 'b' as "bs" whichever end comes
            // first.
            const auto [first, second] = std::minmax({graph[a].code(), graph[b].code()});
            ++edges[{first, second}];
        }
    }
    return String::format("%d vertices%s, %d edges%s", graph.vertices().size(), listed(vertices),
                          graph.edges().size(), listed(edges));
}

} // namespace Korvex::Aux
