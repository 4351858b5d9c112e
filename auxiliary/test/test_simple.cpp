/*
 * Tests how `SimpleTensor` takes over values and checks its shape, and how graphs are summarised
 * as text.
 */
#include "KorvexAux/ClusterHelpers.h"
#include "KorvexAux/SimpleTensor.h"
#include "KorvexTest/Support.h"

using namespace Korvex;
using Aux::SimpleTensor;

TEST(SimpleTensor, CopiesOrAdoptsValuesThatFillItsShape)
{
    std::vector<float> values{1, 2, 3, 4, 5, 6};
    // Moving a vector passes its buffer on, so the adopting tensor must show this same address.
    const void* buffer = values.data();
    const SimpleTensor copied({2, 3}, values.data());
    const SimpleTensor adopted({3, 2}, std::move(values));
    EXPECT_NE(copied.data(), buffer);
    EXPECT_EQ(adopted.data(), buffer);
    EXPECT_EQ(copied.dtype(), "f4");
    EXPECT_TRUE(std::ranges::equal(std::span(copied.data(), copied.size()), std::span(adopted.data(), 24)));

    EXPECT_THROW(SimpleTensor({2, 2}, std::vector<int>(3)), ValueError);
    // The product is 2^64, which would wrap to 0 and so seem to fit the empty vector.
    EXPECT_THROW(SimpleTensor({1UL << 32, 1UL << 32}, std::vector<int>()), ValueError);
}

TEST(ClusterHelpers, DumpsCountsByKind)
{
    cluster_graph_t graph;
    const auto slice = graph.add_vertex({ISlice::pointer()});
    graph.add_edge(slice, graph.add_vertex({IBlob::pointer()}));
    // This edge runs from blob to slice, against the direction of the first, yet both count as
    // "bs".
    graph.add_edge(graph.add_vertex({IBlob::pointer()}), slice);
    EXPECT_EQ(Aux::dumps(graph, false), "3 vertices b=2 s=1, 2 edges");
    EXPECT_EQ(Aux::dumps(graph, true), "3 vertices b=2 s=1, 2 edges bs=2");
}
