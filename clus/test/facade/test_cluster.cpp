/*
 * Checks what a cluster derives from its blobs, against small events worked out by hand and
 * against plain counts over random ones: point numbering, time order, covered ranges, length and
 * sort order. Sketches supply the blobs, often with only the fields that matter to the test.
 * Derived values are cached when first asked for, so where a test changes blobs or their clouds,
 * the order of question, change and drop_caches decides the outcome.
 */
#include "KorvexTest/Support.h"
#include "facade/Scans.h"

#include <set>

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud;
using Facade::uvwt_t;
using testing::ElementsAre;

namespace {

using Wires = std::array<IndexRange, 3>;

/// A blob of which only the size matters.
BlobSketch box(IndexRange u, IndexRange v, IndexRange w, IndexRange ticks, std::size_t npoints = 1)
{
    // The points all lie at the same place, so only their number can tell two such blobs apart.
    return {.points = std::vector<Point>(npoints), .ticks = ticks, .wires = Wires{u, v, w}};
}

std::vector<int> indices_of(const Cluster& cluster, const Blob* blob)
{
    const auto indices = cluster.get_blob_indices(blob);
    return {indices.begin(), indices.end()};
}

TEST(Cluster, NumbersItsPointsBlobAfterBlobPastEmptyOnes)
{
    // Two empty blobs stand between the filled ones. Points 0 and 1 belong to the first blob and
    // point 2 to the fourth, so a search for the owner of point 2 must step over both.
    HandMade event;
    Cluster& cluster = event.add({{.points = {{1, 0, 0}, {2, 0, 0}}, .point_wires = {{1, 2, 3}, {4, 5, 6}}},
                                  {},
                                  {},
                                  {.points = {{3, 0, 8}}, .point_wires = {{7, 8, 9}}}});
    const std::vector<Blob*> blobs = cluster.children();
    // Lies in another cluster but has a point at the same place as one of this cluster, so a
    // lookup by position would wrongly find it.
    const Blob* stranger = event.add({{.points = {{1, 0, 0}}}}).children().front();
    blobs[1]->nbpoints(); // gives it an empty cloud, where the next blob has none

    EXPECT_EQ(cluster.npoints(), 3);
    EXPECT_EQ(cluster.point3d(2), Point(3, 0, 8));
    // Wires are given point by point and come back plane by plane: the u wires 1, 4 and 7 of the
    // three points form the first list.
    EXPECT_EQ(cluster.wire_indices(), (Cluster::wire_indices_t{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}));
    // Each hit is a point index with a distance. The blobs come in the order of the hits, and a
    // blob hit twice is listed twice.
    EXPECT_THAT(cluster.blobs_with_points({{2, 0}, {0, 0}, {1, 0}}),
                ElementsAre(blobs[3], blobs[0], blobs[0]));
    EXPECT_THAT(indices_of(cluster, blobs[0]), ElementsAre(0, 1));
    EXPECT_THAT(indices_of(cluster, blobs[3]), ElementsAre(2));
    for (const Blob* pointless : std::initializer_list<const Blob*>{blobs[1], blobs[2], stranger})
        EXPECT_TRUE(cluster.get_blob_indices(pointless).empty());

    EXPECT_THROW(cluster.point3d(3), std::out_of_range);
    EXPECT_THROW(cluster.blob_with_point(3), std::out_of_range);
    EXPECT_EQ(error_from([&] { cluster.kd2d(3); }), "invalid plane index 3");
}

TEST(Cluster, FirstAndLastBlobGoByTimeAndThenBySize)
{
    HandMade event;
    const auto at = [](int tick, std::size_t npoints) { return box({}, {}, {}, {tick, tick + 4}, npoints); };
    // Starts at ticks 0, 4 and 8 make three slices. Of the two blobs at tick 0 the smaller, with 2
    // points, is the first; of the two at tick 8 the larger, also with 2, is the last. The blob of
    // 9 points at tick 4 is neither, since time goes before size.
    const Cluster& cluster = event.add({at(8, 1), at(0, 3), at(8, 2), at(0, 2), at(4, 9)});
    EXPECT_EQ(cluster.get_num_time_slices(), 3U);
    EXPECT_EQ(cluster.get_first_blob(), cluster.children()[3]);
    EXPECT_EQ(cluster.get_last_blob(), cluster.children()[2]);

    const Cluster& empty = event.add({});
    EXPECT_EQ(error_from([&] { empty.get_first_blob(); }), "empty cluster has no first blob");
    EXPECT_EQ(error_from([&] { empty.get_last_blob(); }), "empty cluster has no last blob");
    EXPECT_EQ(empty.get_uvwt_max(), uvwt_t());
    EXPECT_EQ(empty.get_length(), 0);
}

TEST(Cluster, CachesOutliveAChangeOfBlobsUntilDropped)
{
    const Point far{500, 0, 900};
    const BlobSketch old_blob{.points = {{0, 0, 100}}};
    const BlobSketch new_blob{.points = {far}};
    // Asks through many different caches at once. The first call fills them, and later calls show
    // whether they still hold the old state.
    const auto answers = [&](const Cluster& cluster) {
        return std::tuple(cluster.npoints(), cluster.get_length(), cluster.get_num_time_slices(),
                          cluster.get_closest_point_blob(far).first, cluster.kd_blobs().size(),
                          cluster.get_blob_indices(cluster.children().back()).size(), cluster.wire_indices(),
                          cluster.get_closest_2d_index(far, 1, 2), cluster.get_front_back_points());
    };

    HandMade event;
    Cluster& cluster = event.add({old_blob});
    const Cluster& bystander = event.add({new_blob});
    auto before = answers(cluster);
    // This has to be asked before the change as well, so that its answer too has something cached
    // behind it. The old point is about 943 mm from the bystander's, while the blob taken over
    // next lies right on it.
    ASSERT_TRUE(cluster.clearly_farther_than(10, bystander));

    cluster.take_children(event.add({new_blob}));
    std::get<5>(before) = 0; // the last blob is now one that the caches do not know
    EXPECT_EQ(answers(cluster), before);
    // This count follows the blobs as they are now, while npoints, compared above, still gives 1.
    // The disagreement between blobs and caches is what sanity reports.
    EXPECT_EQ(cluster.nbpoints(), 2U);
    EXPECT_FALSE(cluster.sanity());

    cluster.drop_caches();
    // Once the caches are dropped, the cluster must answer like one that was built with both blobs
    // from the start.
    EXPECT_EQ(answers(cluster), answers(event.add({old_blob, new_blob})));
    EXPECT_FALSE(cluster.clearly_farther_than(10, bystander));
    EXPECT_TRUE(cluster.sanity());
}

TEST(Cluster, RangesCountEachCoveredWireAndTickOnce)
{
    Scan::Dice dice(1);
    HandMade event;
    for (int trial = 0; trial < 50; ++trial) {
        // The sets are the plain reference: they hold each covered index once, however many blobs
        // cover it. Ranges from -2 to 3 and from 1 to 5 cover 7 wires, not 9. A range may also be
        // empty or begin below zero.
        std::vector<BlobSketch> blobs;
        std::vector<int> groups;
        std::array<std::set<int>, 4> in_all;
        std::array<std::set<int>, 4> in_group;
        for (int count = dice.between(1, 8); count > 0; --count) {
            groups.push_back(dice.between(0, 1));
            std::array<IndexRange, 4> ranges;
            for (int axis = 0; auto& [begin, end] : ranges) {
                begin = dice.between(-15, 15);
                end = begin + dice.between(0, 12);
                for (int index = begin; index < end; ++index) {
                    in_all[axis].insert(index);
                    if (groups.back() == 1) in_group[axis].insert(index);
                }
                ++axis;
            }
            // Without points, so the ranges can come only from the wires and ticks of the blobs.
            blobs.push_back(box(ranges[0], ranges[1], ranges[2], ranges[3], 0));
        }
        const auto sizes = [](const auto& sets) {
            return uvwt_t(sets[0].size(), sets[1].size(), sets[2].size(), sets[3].size());
        };
        const Cluster& cluster = event.add(blobs);
        EXPECT_EQ(cluster.get_uvwt_range(), sizes(in_all));
        EXPECT_EQ(get_uvwt_range(&cluster, groups, 1), sizes(in_group));
    }
}

TEST(Cluster, LengthUsesEachPlanesPitchAndSkipsGaps)
{
    HandMade event({.params = {.pitch_u = 1, .pitch_v = 2, .pitch_w = 4, .tick_drift = 0.5}});
    // Gaps add nothing, so the u wires are 3 + 2 = 5, or 5 mm; the v wires 6 + 1 = 7, or 14 mm;
    // the w wires 9 + 1 = 10, or 40 mm; and the ticks 4 + 4 = 8, or 4 mm. For three directions 60
    // degrees apart the squared cosines add up to 1.5, hence the divisor.
    const Cluster& cluster =
        event.add({box({0, 3}, {0, 6}, {0, 9}, {0, 4}), box({50, 52}, {50, 51}, {50, 51}, {80, 84})});
    EXPECT_DOUBLE_EQ(cluster.get_length(), std::sqrt((5 * 5 + 14 * 14 + 40 * 40) / 1.5 + 4 * 4));
    // The list gives each blob's piece, so piece 7 is the first blob alone. A piece without blobs
    // has length 0, and a list longer than the cluster has blobs is refused.
    EXPECT_DOUBLE_EQ(get_length(&cluster, {7, 2}, 7), std::sqrt((3 * 3 + 12 * 12 + 36 * 36) / 1.5 + 2 * 2));
    EXPECT_EQ(get_length(&cluster, {7, 2}, 0), 0);
    EXPECT_THROW(get_length(&cluster, {7, 2, 0}, 0), std::out_of_range);
}

TEST(Cluster, OrderGoesByLengthThenBlobsThenPointsThenBounds)
{
    const auto cube = [](int u, int t, std::size_t npoints, int size = 1) {
        return box({u, u + size}, {0, 2}, {0, 2}, {t, t + 4}, npoints);
    };
    HandMade event;
    // All rows but the first cover two wires in every plane and four ticks, so they tie in length;
    // the gap between u wires 0 and 9 does not count. From the third row on each has two blobs,
    // and from the fourth on three points, which leaves the decision to the bounds.
    const std::vector<Cluster*> descending{
        &event.add({cube(0, 0, 1, 3)}),                            // longer than the others
        &event.add({cube(0, 0, 1), cube(0, 0, 1), cube(1, 0, 1)}), // more blobs
        &event.add({cube(0, 0, 3), cube(1, 0, 1)}),                // more points
        &event.add({cube(1, 0, 2), cube(2, 0, 1)}),                // begins at a later wire
        &event.add({cube(0, 4, 2), cube(1, 4, 1)}),                // begins later in time
        &event.add({cube(0, 0, 2), cube(9, 0, 1)}),                // ends at a later wire
        &event.add({cube(0, 0, 2), cube(1, 0, 1)}),
    };
    std::vector<Cluster*> clusters(descending.rbegin(), descending.rend());
    Facade::sort_clusters(clusters);
    EXPECT_EQ(clusters, descending);

    // Equal in all that the order looks at above, yet one of the two must still come first.
    const Cluster* twin = &event.add({cube(0, 0, 1, 3)});
    EXPECT_NE(cluster_less(twin, descending[0]), cluster_less(descending[0], twin));
}

TEST(Cluster, SortingManyTiedClustersGivesTheOrderOfThePlainComparison)
{
    Scan::Dice dice(7);
    HandMade event;
    std::vector<Cluster*> clusters;
    // So few shapes are possible that many of the 300 clusters agree in length, blobs, points and
    // bounds.
    for (int count = 0; count < 300; ++count) {
        std::vector<BlobSketch> blobs;
        for (int blob = dice.between(1, 3); blob > 0; --blob) {
            const int u = dice.between(0, 2);
            blobs.push_back(box({u, u + dice.between(1, 2)}, {0, 2}, {0, 2}, {0, 4},
                                static_cast<std::size_t>(dice.between(1, 2))));
        }
        clusters.push_back(&event.add(blobs));
    }
    std::vector<Cluster*> plain = clusters;
    // Sorting through reverse iterators puts the greatest cluster first. std::sort does not keep
    // the order of equals, so the two results can be relied on to agree only if the comparison
    // leaves no ties.
    std::sort(plain.rbegin(), plain.rend(), Facade::cluster_less);
    Facade::sort_clusters(clusters);
    EXPECT_EQ(clusters, plain);
}

TEST(Cluster, AMissingCoordinateIsNamed)
{
    HandMade event;
    Cluster& cluster = event.add({{.points = {{1, 2, 3}}}});
    // The cloud is replaced before anything has been asked of the cluster; a k-d tree built
    // earlier would still hold the complete points.
    cluster.children()[0]->node()->value.local_pcs()["3d"] = {{"x", Array{1.0}}, {"y", Array{2.0}}};
    EXPECT_THAT(error_from([&] { cluster.kd3d(); }), testing::HasSubstr("\"z\""));
    EXPECT_THAT(error_from([&] { cluster.wire_indices(); }), testing::HasSubstr("\"uwire_index\""));
}

} // namespace
