/*
 * Checks the grouping on an empty graph and on one slice with six blobs.
 */
#include "KorvexImg/Projection2D.h"

#include "KorvexTest/Support.h"

using namespace Korvex;
using namespace Korvex::Img::Projection2D;

TEST(GeomClusters, JoinOnlyTouchingBlobsAndAreNumberedByTheirLowest)
{
    cluster_graph_t graph;
    EXPECT_TRUE(get_geom_clusters(graph).empty());

    const auto slice = graph.add_vertex({ISlice::pointer()});
    for (int blob = 1; blob <= 6; ++blob)
        graph.add_edge(slice, graph.add_vertex({IBlob::pointer()}));
    // The edge from 3 to itself joins nothing. Although 5-2 comes first, the cluster with vertex 1
    // gets number 0.
    for (const auto& [a, b] : {std::pair(5, 2), {6, 4}, {3, 3}, {6, 1}, {1, 4}})
        graph.add_edge(a, b);

    EXPECT_EQ(get_geom_clusters(graph), (geom_clusters_t{{0, {1, 4, 6}}, {1, {2, 5}}, {2, {3}}}));
    EXPECT_THROW(graph.add_edge(1, 7), IndexError);
}
