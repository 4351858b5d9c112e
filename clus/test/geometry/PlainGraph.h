#pragma once

#include "KorvexClus/FlatGraph.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/prim_minimum_spanning_tree.hpp>

#include <set>
#include <tuple>
#include <vector>

/// Boost's own adjacency list, against which our graphs are checked.
namespace Korvex::Test {

using PlainGraph = boost::adjacency_list<boost::setS, boost::vecS, boost::undirectedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, double>>;

/// Source, target and weight.
using edge_t = std::tuple<std::size_t, std::size_t, float>;

/// The edges of either kind of graph, in its own order.
template <typename Graph>
std::vector<edge_t> edges_of(const Graph& graph)
{
    std::vector<edge_t> list;
    for (const auto& edge : boost::make_iterator_range(edges(graph)))
        list.emplace_back(source(edge, graph), target(edge, graph),
                          get(get(boost::edge_weight, graph), edge));
    return list;
}

inline std::vector<int> labels_of(const PlainGraph& graph)
{
    std::vector<int> labels(num_vertices(graph));
    boost::connected_components(graph, labels.data());
    return labels;
}

/// The edges (lower, higher) of the trees that Prim's method grows from each component's first vertex.
inline std::set<std::pair<std::size_t, std::size_t>> forest_of(const PlainGraph& graph)
{
    const std::vector<int> labels = labels_of(graph);
    std::set<std::pair<std::size_t, std::size_t>> forest;
    std::set<int> grown;
    for (std::size_t root = 0; root < labels.size(); ++root) {
        if (!grown.insert(labels[root]).second) continue;
        std::vector<std::size_t> parent(labels.size());
        boost::prim_minimum_spanning_tree(graph, parent.data(), boost::root_vertex(root));
        for (std::size_t vertex = 0; vertex < parent.size(); ++vertex) {
            if (parent[vertex] != vertex) forest.insert(std::minmax(vertex, parent[vertex]));
        }
    }
    return forest;
}

} // namespace Korvex::Test
