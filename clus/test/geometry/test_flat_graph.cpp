/*
 * Checks a flat graph and two spanning-forest routines against plain reference code run on the
 * same random input. A seeded generator feeds both sides, so a failing seed can be run again, and
 * weights are coarse so that ties are frequent. The graph tests compare edge lists, component
 * labels and shortest-path trees after several batches of edges. The forest tests compare sets of
 * vertex pairs with the forest that Prim's algorithm finds in the reference graph. Equality is
 * exact throughout, so a different choice among equal weights counts as a failure.
 */
#include "geometry/PlainGraph.h"
#include "geometry/SpanningForest.h"
#include "index/BoxHierarchy.h"

#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <gtest/gtest.h>

#include <map>
#include <random>

using Korvex::BoundingBox;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

/// The same random edges in both kinds of graph. Many are repeats, and there are only four weights.
struct Twins {
    void add_edges(unsigned nvertices, unsigned count)
    {
        std::vector<FlatGraph<double>::Edge> batch;
        // Self-loops are drawn again and do not count, so a non-zero count needs at least two
        // vertices or the loop would never end. The plain graph takes each edge at once, the flat
        // one the whole batch afterwards in the same order.
        while (batch.size() < count) {
            const std::uint32_t a = random() % nvertices;
            const std::uint32_t b = random() % nvertices;
            if (a == b) continue;
            batch.push_back({a, b, static_cast<double>(random() % 4)});
            add_edge(a, b, batch.back().weight, plain);
        }
        flat.add_edges(batch);
    }

    // Stays the first member, because the tests set it by position in `Twins{std::mt19937(seed)}`
    // and leave the graphs to their initializers.
    std::mt19937 random;
    FlatGraph<double> flat{10};
    PlainGraph plain{10};
};

// Keeps the order in which the graph hands out each vertex's edges. Comparing these lists
// therefore checks the iteration order too, on which the settling of ties in a graph search can
// depend.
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

// Dijkstra makes each vertex its own parent at the start, so vertices out of reach keep their own
// index. Where several shortest paths tie, the parent depends on the order of visiting, which
// makes equal trees a stricter check than equal distances.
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
        // The batches pile up in the same twins: first an empty one, then four edges among the ten
        // initial vertices, then indices up to 39 that make both graphs grow. The start vertex
        // `seed % 10` exists from the outset.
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

        // Links are stored with the smaller index first. The scan below reads just the cells with
        // j < k, so an entry placed the other way round would be missed.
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

/// Points on a lattice, each in a box of its own, some as single points and some spread a little, so that
/// many gaps and weights tie.
std::vector<BoundingBox> lattice_boxes(std::mt19937& random, unsigned count, int side, double spacing,
                                       double spread)
{
    std::vector<BoundingBox> boxes(count);
    for (BoundingBox& box : boxes) {
        // Each coordinate comes from its own draw, in the order x, y, z. With a side of 1 every
        // draw gives 0, so all boxes start at the origin.
        const auto at = [&] { return spacing * static_cast<double>(random() % side); };
        const double x = at();
        const double y = at();
        const double z = at();
        box.extend(geo_point_t{x, y, z});
        // About half the boxes are stretched in x, and half of those in y as well, but none in z.
        // A spread of 0 leaves a single point either way.
        if (random() % 2 != 0) box.extend(geo_point_t{x + spread, y + spread * (random() % 2), z});
    }
    return boxes;
}

TEST(SpanningForest, OverAllPairsOfBoxesEqualsPrimOverTheGraphOfAllLinkedPairs)
{
    // Weights are the centres' distances rounded up to a step, so never below the gap and often equal; some
    // pairs are not linked, so that several trees grow and vertices stay white through many steps.
    struct Case {
        unsigned count;
        int side;
        double spacing, spread, step;
        unsigned unlinked_percent;
    };
    // The first cases are the extremes: a lone box without pairs, two boxes that are never linked
    // since every draw is below 100, and twenty boxes on one spot whose weights all tie.
    for (const auto& [count, side, spacing, spread, step, unlinked] : {Case{1, 3, 10, 0, 1, 0},
                                                                       {2, 1, 10, 0, 1, 100},
                                                                       {20, 1, 10, 0, 1, 0},
                                                                       {60, 4, 10, 0, 1, 0},
                                                                       {60, 4, 10, 0, 10, 0},
                                                                       {150, 6, 40, 3, 1, 30},
                                                                       {150, 6, 40, 3, 40, 60},
                                                                       {200, 30, 7, 2, 0.5, 95},
                                                                       {250, 12, 10, 9, 25, 10}}) {
        for (unsigned seed = 0; seed < 5; ++seed) {
            SCOPED_TRACE(testing::Message() << count << " boxes, step " << step << ", seed " << seed);
            std::mt19937 random(seed);
            const std::vector<BoundingBox> boxes = lattice_boxes(random, count, side, spacing, spread);
            std::map<std::pair<std::size_t, std::size_t>, std::optional<double>> weights;
            PlainGraph all_linked(count);
            for (std::size_t k = 0; k < count; ++k) {
                for (std::size_t j = 0; j < k; ++j) {
                    const auto centre = [&](std::size_t at, std::size_t axis) {
                        return 0.5 * (boxes[at].low[axis] + boxes[at].high[axis]);
                    };
                    double sum = 0;
                    for (std::size_t axis = 0; axis < 3; ++axis)
                        sum += std::pow(centre(j, axis) - centre(k, axis), 2);
                    // With spacing 10 and step 10, neighbours across a face diagonal (14.1) and
                    // across a space diagonal (17.3) both get weight 20, while step 1 keeps them
                    // apart as 15 and 18.
                    const double weight =
                        std::ceil(std::max(std::sqrt(sum), banded_gap(boxes[j], boxes[k])) / step) * step;
                    // An unlinked pair is still recorded, as an empty optional. The lookup in the
                    // callback uses `at`, which throws for a pair that was never entered, such as
                    // one with j > k.
                    if (random() % 100 < unlinked) {
                        weights[{j, k}] = std::nullopt;
                        continue;
                    }
                    weights[{j, k}] = weight;
                    add_edge(j, k, weight, all_linked);
                }
            }

            // Known components spare the pairs between them; one group for all must come to the same.
            const std::vector<int> labels = labels_of(all_linked);
            for (const bool by_component : {false, true}) {
                // All zeros put every box into one group. The second pass replaces them with the
                // true component labels.
                std::vector<std::size_t> groups(count);
                if (by_component) std::ranges::copy(labels, groups.begin());
                std::map<std::pair<std::size_t, std::size_t>, int> asked;
                const auto pairs = spanning_pairs_of_boxes(boxes, groups, [&](std::size_t j, std::size_t k) {
                    ++asked[{j, k}];
                    return weights.at({j, k});
                });
                EXPECT_EQ(std::set(pairs.begin(), pairs.end()), forest_of(all_linked));
                // The set comparison above would hide a pair returned twice, so the count is
                // checked separately.
                EXPECT_EQ(pairs.size(), std::set(pairs.begin(), pairs.end()).size());
                // No pair may be asked for more than once, and with known components none that
                // joins two of them.
                for (const auto& [pair, times] : asked) {
                    ASSERT_EQ(times, 1) << "pair " << pair.first << "-" << pair.second;
                    if (by_component) {
                        ASSERT_EQ(labels[pair.first], labels[pair.second]);
                    }
                }
            }
        }
    }
}

TEST(SpanningForest, OverBoxesWithoutEndEqualsPrimOverTheGraphOfAllLinkedPairs)
{
    // Boxes that run without end along an axis, or lie at its end, among ordinary ones; a pair whose gap has
    // no end is not linked. Boxes with a corner that is not a number are outside the rule.
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(3);
    for (const BoundingBox& odd :
         {BoundingBox{{-inf, 0, 0}, {0, 1, 1}}, BoundingBox{{0, 0, 0}, {1, inf, 1}},
          BoundingBox{{inf, 0, 0}, {inf, 1, 1}}, BoundingBox{{-inf, 0, 0}, {inf, 1, 1}}}) {
        constexpr unsigned count = 60;
        std::vector<BoundingBox> boxes = lattice_boxes(random, count, 4, 10, 3);
        // The two draws may hit the same index, which leaves one odd box instead of two.
        boxes[random() % count] = odd;
        boxes[random() % count] = odd;
        std::map<std::pair<std::size_t, std::size_t>, std::optional<double>> weights;
        PlainGraph all_linked(count);
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                const double gap = banded_gap(boxes[j], boxes[k]);
                // Neither infinity nor NaN is finite, so such pairs get no weight and no edge. The
                // callback below looks them up with `find` and answers that they are not linked.
                if (!std::isfinite(gap)) continue;
                // Adding 0, 1 or 2 to the rounded gap keeps the weight from falling below the gap
                // and still yields many ties.
                weights[{j, k}] = std::ceil(gap) + static_cast<double>(random() % 3);
                add_edge(j, k, *weights[{j, k}], all_linked);
            }
        }
        const auto pairs = spanning_pairs_of_boxes(
            boxes, std::vector<std::size_t>(count), [&](std::size_t j, std::size_t k) {
                const auto known = weights.find({j, k});
                return known == weights.end() ? std::nullopt : known->second;
            });
        EXPECT_EQ(std::set(pairs.begin(), pairs.end()), forest_of(all_linked))
            << odd.low.x() << " " << odd.high.x();
    }
}

} // namespace
