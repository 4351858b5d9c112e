#include "geometry/PlainGraph.h"
#include "geometry/SpanningForest.h"

#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <gtest/gtest.h>

#include <random>

using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

/// The same random edges in both kinds of graph. Many are repeats, and there are only four weights.
struct Twins {
    void add_edges(unsigned nvertices, unsigned count)
    {
        std::vector<FlatGraph<double>::Edge> batch;
        while (batch.size() < count) {
            const std::uint32_t a = random() % nvertices;
            const std::uint32_t b = random() % nvertices;
            if (a == b) continue;
            batch.push_back({a, b, static_cast<double>(random() % 4)});
            add_edge(a, b, batch.back().weight, plain);
        }
        flat.add_edges(batch);
    }

    std::mt19937 random;
    FlatGraph<double> flat{10};
    PlainGraph plain{10};
};

template <typename Graph>
std::vector<edge_t> edges_by_vertex(const Graph& graph)
{
    std::vector<edge_t> list;
    for (const std::size_t vertex : boost::make_iterator_range(vertices(graph))) {
        for (const auto& edge : boost::make_iterator_range(out_edges(vertex, graph)))
            list.emplace_back(vertex, target(edge, graph), get(get(boost::edge_weight, graph), edge));
    }
    return list;
}

template <typename Graph>
std::vector<std::size_t> shortest_path_tree(const Graph& graph, std::size_t start)
{
    std::vector<std::size_t> parent(num_vertices(graph));
    boost::dijkstra_shortest_paths(graph, start, boost::predecessor_map(parent.data()));
    return parent;
}

TEST(FlatGraph, BehavesLikeAnAdjacencyListAsItGrows)
{
    for (unsigned seed = 0; seed < 20; ++seed) {
        Twins twins{std::mt19937(seed)};
        for (const auto& [nvertices, count] : {std::pair{10, 0}, {10, 4}, {40, 25}, {40, 300}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", batch of " << count);
            twins.add_edges(nvertices, count);
            ASSERT_EQ(num_vertices(twins.flat), num_vertices(twins.plain));
            ASSERT_EQ(edges_of(twins.flat), edges_of(twins.plain));
            ASSERT_EQ(edges_by_vertex(twins.flat), edges_by_vertex(twins.plain));
            ASSERT_EQ(twins.flat.component_labels(), labels_of(twins.plain));
            ASSERT_EQ(shortest_path_tree(twins.flat, seed % 10), shortest_path_tree(twins.plain, seed % 10));
        }
    }
}

TEST(SpanningForest, SettlesTiedWeightsAsPrimDoesOnAnAdjacencyList)
{
    for (unsigned seed = 0; seed < 40; ++seed) {
        Twins twins{std::mt19937(seed)};
        twins.add_edges(30, 5 * seed); // from no edge, over many trees, to one dense component
        const std::size_t size = twins.flat.nvertices();

        LinkTable offered(size);
        for (const auto& [a, b, weight] : edges_of(twins.plain))
            offered(std::min(a, b), std::max(a, b)) = {int(std::min(a, b)), int(std::max(a, b)), weight};
        LinkTable chosen(size);
        process_mst_deterministically(twins.flat, offered, chosen);

        std::set<std::pair<std::size_t, std::size_t>> forest;
        for (std::size_t k = 0; k < size; ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                if (chosen(j, k).valid()) forest.emplace(chosen(j, k).first, chosen(j, k).second);
            }
        }
        EXPECT_EQ(forest, forest_of(twins.plain)) << "seed " << seed;
    }
}

} // namespace
