/*
 * Checks add_close_connections against a slow reference that tries every ordered pair of distinct
 * points. from_all_pairs applies the wire, time and overlap rules through the small predicates,
 * and the resulting edge vectors must match in content and order. Seeded random clusters supply
 * the edge cases, and a scene of three tracks supplies a larger one. The same time rule, counted
 * over pairs of blobs, gives the exact limit at which the function must refuse a cluster.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "geometry/CloseConnections.h"
#include "geometry/PlainGraph.h"
#include "support/Scene.h"

#include <map>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

std::vector<edge_t> close_connections(const Cluster& cluster)
{
    MCUGraph graph(cluster.npoints());
    add_close_connections(cluster, graph);
    return edges_of(graph);
}

/// Whether `to` is within one step of `from` on the lattice of `from`'s blob.
bool within_a_step(const Cluster& cluster, int from, int to)
{
    const auto apart = [&](int type) {
        // Any type other than 0 or 1 reads the wires of plane 2, including the -1 that
        // random_blobs can draw.
        const std::vector<int>& wires = cluster.wire_indices()[type == 0 || type == 1 ? type : 2];
        return std::abs(wires[from] - wires[to]);
    };
    const Blob& blob = *cluster.blob_with_point(from);
    // Both limits come from the blob of `from`, so a step may hold one way and fail the other. An
    // interval of -1 admits nothing, not even an equal wire, because the difference is at least 0.
    return apart(blob.get_max_wire_type()) <= blob.get_max_wire_interval() &&
           apart(blob.get_min_wire_type()) <= blob.get_min_wire_interval();
}

/// Blobs are near in time across at most two slice widths, unless a slice that is out of step lies between
/// them.
bool near_in_time(const Cluster& cluster, const Blob& a, const Blob& b)
{
    const int width = cluster.grouping()->get_params().nticks_live_slice;
    // The braced list makes minmax return values; the form with two arguments returns references,
    // which could dangle here.
    const auto [early, late] = std::minmax({a.slice_index_min(), b.slice_index_min()});
    if (late - early > 2 * width) return false;
    // Every blob of the cluster can separate the pair, not just the two given. With a width of 4
    // and starts 0 and 8, a blob at 5 parts them, while one at 4 does not. The later start is
    // tested as well, so starts 0 and 5 are never near. Equal starts leave no range to search and
    // are always near.
    return std::ranges::none_of(cluster.children(), [&](const Blob* blob) {
        const int start = blob->slice_index_min();
        return start > early && start <= late && (start - early) % width != 0;
    });
}

bool touch(const Cluster& cluster, const Blob& a, const Blob& b)
{
    return near_in_time(cluster, a, b) && a.overlap_fast(b, 2);
}

std::uint64_t pairs_near_in_time(const Cluster& cluster)
{
    std::uint64_t pairs = 0;
    const std::vector<Blob*>& blobs = cluster.children();
    for (std::size_t a = 0; a < blobs.size(); ++a) {
        // Starting at a + 1 counts each unordered pair once. Overlap is left out on purpose of the
        // count: the limit applies to pairs near in time, whether or not they touch.
        for (std::size_t b = a + 1; b < blobs.size(); ++b)
            pairs += near_in_time(cluster, *blobs[a], *blobs[b]);
    }
    return pairs;
}

std::vector<edge_t> from_all_pairs(const Cluster& cluster)
{
    PlainGraph graph(cluster.npoints());
    // The set sorts by distance and then by point index, which settles ties. The key holds the
    // start of the slice, not the blob, so all blobs starting together share one allowance of
    // edges per point.
    std::map<std::pair<int, int>, std::set<std::pair<double, int>>> candidates; // by point and slice
    for (int from = 0; from < cluster.npoints(); ++from) {
        const Blob& own = *cluster.blob_with_point(from);
        for (int to = 0; to < cluster.npoints(); ++to) {
            if (to == from || !within_a_step(cluster, from, to)) continue;
            const Blob& other = *cluster.blob_with_point(to);
            const double length = distance(cluster.point3d(from), cluster.point3d(to));
            // Edges within a blob have no cap and enter the graph before any edge between blobs.
            if (&own == &other) {
                add_edge(from, to, length, graph);
            } else if (touch(cluster, own, other)) {
                candidates[{from, other.slice_index_min()}].emplace(length, to);
            }
        }
    }
    // Distances 2.5, 3 and 4 give three edges, but 2.6, 3 and 4 give only the first, as the
    // nearest alone decides. A set exists only once something is put in it, so begin() is valid.
    for (const auto& [key, nearest] : candidates) {
        for (const auto& [length, to] : nearest | std::views::take(nearest.begin()->first > 2.5 ? 1 : 5))
            add_edge(key.first, to, length, graph);
    }
    return edges_of(graph);
}

/// Crowded blobs in no order of time, with repeated points, tied distances and some of exactly 2.5 mm. Wires
/// are drawn apart from positions, since nothing promises that the two agree.
std::vector<BlobSketch> random_blobs(Dice& dice, int slice_width)
{
    std::vector<BlobSketch> blobs(dice.between(1, 30));
    for (BlobSketch& blob : blobs) {
        // The odd extra tick puts a blob out of step with the others, which near_in_time must
        // notice. This needs a slice width of at least 2, since everything is a multiple of 1.
        const int tick = slice_width * dice.between(-2, 4) + (dice.between(0, 19) == 0);
        blob.ticks = {tick, tick + slice_width};
        const std::array corner{dice.between(0, 7), dice.between(0, 7), dice.between(0, 7)};
        // Zero leaves a blob without points, and 40 crowds one well past the five edges allowed
        // per slice.
        for (int left = dice.between(0, 9) == 0 ? 40 : dice.between(0, 8); left > 0; --left) {
            blob.points.push_back(dice.lattice_offset(3, 1.25));
            // emplace_back returns the new entry, which is filled in place, so wires and points
            // stay parallel.
            for (int plane = 0; int& wire : blob.point_wires.emplace_back())
                wire = corner[plane++] + dice.between(0, 3);
        }
        blob.max_wire_interval = dice.between(-1, 6);
        blob.min_wire_interval = dice.between(-1, 6);
        blob.max_wire_type = dice.between(-1, 2);
        blob.min_wire_type = dice.between(-1, 2);
    }
    return blobs;
}

TEST(CloseConnections, EqualAllPairsInOrderOnRandomBlobs)
{
    // The width and the blobs come from the same dice, so a seed replays a failure only while the
    // order of draws is unchanged.
    for (unsigned seed = 0; seed < 60; ++seed) {
        Dice dice(seed);
        const int slice_width = dice.between(2, 5);
        HandMade event({.params = {.nticks_live_slice = slice_width}});
        const Cluster& cluster = event.add(random_blobs(dice, slice_width));
        ASSERT_EQ(close_connections(cluster), from_all_pairs(cluster)) << "seed " << seed;
    }
}

TEST(CloseConnections, RefuseClustersThatWouldCompareMorePairsOfBlobsThanAllowed)
{
    for (unsigned seed = 0; seed < 60; ++seed) {
        Dice dice(seed);
        const int slice_width = dice.between(2, 5);
        HandMade event({.params = {.nticks_live_slice = slice_width}});
        const Cluster& cluster = event.add(random_blobs(dice, slice_width));
        const std::uint64_t pairs = pairs_near_in_time(cluster);

        MCUGraph graph(cluster.npoints());
        // A limit equal to the count must still be accepted.
        add_close_connections(cluster, graph, pairs);
        EXPECT_EQ(edges_of(graph), from_all_pairs(cluster)) << "seed " << seed;
        // The count is unsigned, so 0 - 1 would wrap to the largest value and nothing would be
        // refused.
        if (pairs == 0) continue;
        const std::string error = error_from([&] {
            MCUGraph refused(cluster.npoints());
            add_close_connections(cluster, refused, pairs - 1);
        });
        EXPECT_EQ(error,
                  String::format("a cluster of %d blobs would compare %d pairs of blobs in nearby time "
                                 "slices, more than %d",
                                 cluster.nchildren(), pairs, pairs - 1))
            << "seed " << seed;
    }
}

TEST(CloseConnections, EqualAllPairsInOrderOnImagedTracks)
{
    // One track is oblique, one lies within the wire planes and so has broad blobs, and one runs along the
    // drift.
    const Point vertex{1000, 0, 5000};
    const Scene scene({{vertex, vertex + Vector(150, 120, 200)},
                       {vertex, vertex + Vector(5, -150, 130)},
                       {vertex, vertex + Vector(-60, 0, 2)}});
    const Cluster& cluster = scene.cluster_at(vertex);
    const std::vector<edge_t> expected = from_all_pairs(cluster);
    // Guards against a scene so sparse that the comparison would pass while proving little.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(close_connections(cluster), expected);
}

} // namespace
