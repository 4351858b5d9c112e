/*
 * Checks the distance, averaging, ray-walking and closest-pair queries of clusters and scratch
 * clouds against slow scans and small cases worked out by hand. Both plain closest-pair searches
 * repeat `hop` and copy the real searches' sampling and stopping rules, so even a pair that is not
 * the true minimum can be compared exactly. Expectations use indices into the original point
 * lists, so clusters and clouds must keep that order. Several cases pin whether a value exactly at
 * a limit counts, which differs between queries.
 */
#include "KorvexTest/Support.h"
#include "facade/Scans.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;
using testing::ElementsAre;
using testing::Pair;

namespace {

const closest_pair_t no_pair{0, 0, 1e9};

Simple3DPointCloud cloud_of(const Scan::points_t& points)
{
    Simple3DPointCloud cloud;
    for (const Point& point : points)
        cloud.add(point);
    return cloud;
}

// The true minimum over all pairs, where the searches below may settle for a longer one. `two`
// must not be empty, as it is indexed by the scan's answer.
double least_distance(const Scan::points_t& one, const Scan::points_t& two)
{
    double least = 1e9;
    for (const Point& point : one)
        least = std::min(least, distance(point, two[Scan::nearest(two, point)]));
    return least;
}

/// From a point to the nearest of `two`, and back to the nearest of `one`.
closest_pair_t hop(const Point& from, const Scan::points_t& one, const Scan::points_t& two)
{
    const std::size_t there = Scan::nearest(two, from);
    // If `from` lies in `one`, the way back is never longer than the way there, so repeated hops
    // can only keep or shorten the gap.
    const std::size_t back = Scan::nearest(one, two[there]);
    return {back, there, distance(one[back], two[there])};
}

/// The search between clusters, without its short cuts.
closest_pair_t plain_cluster_search(const Scan::points_t& one, const Scan::points_t& two)
{
    closest_pair_t best = no_pair;
    // Below forty points each one is a sample; from there the stride is size / 20 rounded down, so
    // 2 for 59 points and 3 for 60. Under twenty points that division would give 0 and an endless
    // loop.
    for (std::size_t sample = 0; sample < one.size(); sample += one.size() < 40 ? 1 : one.size() / 20) {
        // Set once per sample, so later neighbours go on from where the last hop ended.
        Point from = one[sample];
        const kd_results_t neighbours = Scan::ranked(two, from);
        for (const auto& [neighbour, r2] : neighbours | std::views::take(5)) {
            if (std::sqrt(r2) > std::get<double>(best)) continue;
            std::pair<int, int> previous(sample, neighbour);
            for (int round = 0; round < 3; ++round) {
                const auto [back, there, gap] = hop(from, one, two);
                from = one[back];
                if (gap < std::get<double>(best)) best = {back, there, gap};
                // `best` is this very pair, since an earlier gap below 5 would have returned
                // already.
                if (gap < 5) return best;
                if (previous == std::pair(back, there)) break;
                previous = {back, there};
            }
        }
    }
    return best;
}

/// The search from a scratch cloud, without its short cuts.
closest_pair_t plain_cloud_search(const Scan::points_t& one, const Scan::points_t& two)
{
    closest_pair_t best = no_pair;
    for (std::size_t sample = 0; sample < one.size(); sample += one.size() < 40 ? 1 : one.size() / 20) {
        Point from = one[sample];
        // An empty `two` gives no rounds, which keeps `hop` from indexing into nothing and leaves
        // `no_pair`.
        for (std::size_t round = 0; round < std::min<std::size_t>(5, two.size()); ++round) {
            const closest_pair_t found = hop(from, one, two);
            from = one[std::get<0>(found)];
            if (std::get<double>(found) < std::get<double>(best)) best = found;
        }
    }
    return best;
}

// Three successive points form a blob, so point i belongs to child i / 3.
TEST(Proximity, NearestPointsAndBlobsAgreeWithAScan)
{
    Scan::Dice dice(1);
    Scan::points_t points(150);
    std::ranges::generate(points, [&] { return dice.point(8); });
    HandMade event;
    Cluster& cluster = event.add({});
    for (std::size_t first = 0; first < points.size(); first += 3)
        event.add(cluster, {.points = {points[first], points[first + 1], points[first + 2]}});

    // Expects hits nearest first. `emplace` keeps the first point met for a blob, and the map
    // sorts by child: hits 7, 3, 6 give child 1 with point 3, then child 2 with point 7.
    const auto blobs_of = [&](auto hits) {
        std::map<std::size_t, Point> nearest;
        for (const auto& [index, r2] : hits)
            nearest.emplace(index / 3, points[index]);
        std::vector<std::pair<const Blob*, Point>> blobs;
        for (const auto& [position, point] : nearest)
            blobs.emplace_back(cluster.children()[position], point);
        return blobs;
    };
    for (int trial = 0; trial < 100; ++trial) {
        const Point query = dice.point(11);
        const kd_results_t ranked = Scan::ranked(points, query);
        const auto [index, r2] = ranked.front();
        EXPECT_THAT(cluster.get_closest_kvpoint(query), Pair(index, points[index]));
        EXPECT_THAT(cluster.get_closest_point_blob(query),
                    Pair(points[index], cluster.children()[index / 3]));
        EXPECT_EQ(cluster.get_closest_dis(query), std::sqrt(r2));
        EXPECT_EQ(cluster.get_closest_dis(query, std::sqrt(r2)), std::sqrt(r2));
        // The limit is inclusive, so only the next smaller double finds nothing. Stepping towards
        // -1 goes lower even from a distance of 0.
        EXPECT_EQ(cluster.get_closest_dis(query, std::nextafter(std::sqrt(r2), -1)), 1e9);

        auto inside = ranked | std::views::take_while([](const auto& hit) { return hit.second < 25; });
        EXPECT_EQ(cluster.nnearby(query, 5), std::ranges::distance(inside));
        EXPECT_EQ(cluster.get_closest_blob(query, 5.0), blobs_of(inside));
        // An integer asks for that many nearest points, a double for a radius.
        EXPECT_EQ(cluster.get_closest_blob(query, 12), blobs_of(ranked | std::views::take(12)));
    }
}

TEST(Proximity, AClusterWithoutPointsFindsNothing)
{
    HandMade event;
    const Cluster& empty = event.add({BlobSketch{}});
    const Cluster& full = event.add({{.points = {{1, 2, 3}}}});
    const Point query{4, 5, 6};
    EXPECT_THAT(empty.get_closest_point_blob(query), Pair(Point(), nullptr));
    EXPECT_THAT(empty.get_closest_kvpoint(query), Pair(std::numeric_limits<std::size_t>::max(), Point()));
    EXPECT_EQ(error_from([&] { empty.get_closest_point_index(query); }), "no points in cluster");
    EXPECT_EQ(error_from([&] { empty.get_closest_dis(query); }), "no points in cluster");
    EXPECT_EQ(empty.get_closest_points(full), no_pair);
    EXPECT_EQ(full.get_closest_points(empty), no_pair);
    EXPECT_EQ(cloud_of({query}).get_closest_points(empty), no_pair);
    EXPECT_EQ(cloud_of({query}).get_closest_points(cloud_of({})), no_pair);
    EXPECT_EQ(cloud_of({}).get_closest_points(full), no_pair);
}

// The blob centres are (8, 0, 0), (0, 4, 0) and (0, 0, 5). Within 5 mm of the origin lie points of
// the first two only, the third being at exactly 5. Weights 1 and 3 give x = 8 / 4 = 2 and y = 12
// / 4 = 3.
TEST(Proximity, AveragesWeighWholeBlobsByCharge)
{
    HandMade event;
    const Cluster& cluster = event.add({{.points = {{1, 0, 0}, {15, 0, 0}}, .charge = 0},
                                        {.points = {{0, 2, 0}, {0, 6, 0}}, .charge = 3},
                                        {.points = {{0, 0, 5}}, .charge = 4}});
    // A blob without charge counts as one for a position, but as nothing for a direction.
    EXPECT_EQ(cluster.calc_ave_pos({}, 5.0), Point(2, 3, 0));
    // The three nearest points touch all three blobs; with weights 1, 3 and 4 the sum (8, 12, 20)
    // is divided by 8.
    EXPECT_EQ(cluster.calc_ave_pos({}, 3), Point(1, 1.5, 2.5));
    // Here 5 is a radius. Only the second blob has weight, and its centre lies at (-3, 4, 0) from
    // the first argument.
    EXPECT_EQ(cluster.calc_dir({3, 0, 0}, {}, 5), Vector(-0.6, 0.8, 0));

    EXPECT_EQ(cluster.calc_ave_pos({99, 0, 0}, 5.0), Point());
    EXPECT_EQ(cluster.calc_dir({3, 0, 0}, {99, 0, 0}, 5), Vector());
}

// Each of the first three points is 100 mm from the query along the wires of one plane, which sees
// it at no distance, while the other planes see it 86.6 mm away. The fourth is off by 2 mm in x,
// exactly the radius, and stays out.
TEST(Proximity, APlaneSeesPointsAlongItsWiresAsOne)
{
    const Point query{50, 0, 500};
    const double half = 50;
    const double rise = half * std::sqrt(3);
    HandMade event;
    const Cluster& cluster =
        event.add(blob_per_point({query + Vector(0, half, rise), query + Vector(0, half, -rise),
                                  query + Vector(0, 100, 0), query + Vector(2, 0, 0)}));
    for (const int plane : all_planes)
        EXPECT_THAT(cluster.get_closest_2d_index(query, 2, plane), ElementsAre(plane));
}

// Seen from (1, 0, 0) the points lie at z = 5, 0, -5, -6 and 9. Within 5 mm that makes two ahead
// and one behind.
TEST(Proximity, DipoleCountsTheDividingPlaneAsAheadAndTheRimAsInside)
{
    HandMade event;
    const Cluster& cluster =
        event.add({{.points = {{1, 0, 5}, {1, 3, 0}, {1, 0, -5}, {1, 0, -6}, {1, 0, 9}}}});
    EXPECT_THAT(cluster.ndipole({1, 0, 0}, beam_dir, 5), Pair(2, 1));
    // A distance of 0 means no limit: 5, 0 and 9 are ahead, -5 and -6 behind.
    EXPECT_THAT(cluster.ndipole({1, 0, 0}, beam_dir, 0), Pair(3, 2));
}

// A point less than 30 mm from a step ends the walk. Otherwise the smallest gap wins, and the
// earlier of equals: 45, 35, 35 and 40 give index 1.
TEST(Proximity, AWalkAlongARayMeetsTheSamePointInClustersAndClouds)
{
    struct Case {
        const char* what;
        Scan::points_t points;
        double dis_cut;
        int met;
    };
    // Steps of 100 mm up to z = 800 in a cone of 7.5 degrees, which is 13.2 mm wide per step.
    const Case cases[] = {
        {"inside the cone", {{13, 0, 100}}, 50, 0},
        {"outside the cone", {{14, 0, 100}}, 50, -1},
        {"at the last step", {{0, 0, 800}}, 50, 0},
        {"beyond the last step", {{0, 0, 900}}, 50, -1},
        {"at the distance cut", {{40, 0, 700}}, 40, -1},
        {"the first near one ends the walk", {{0, 0, 700}, {29, 0, 400}}, 50, 1},
        {"30 mm is not near", {{0, 0, 700}, {30, 0, 400}}, 50, 0},
        {"else the first of the best", {{45, 0, 400}, {35, 0, 500}, {35, 0, 600}, {40, 0, 700}}, 50, 1},
    };
    const Point start{0, 7, 0};
    HandMade event;
    for (auto [what, points, dis_cut, met] : cases) {
        SCOPED_TRACE(what);
        for (Point& point : points)
            point += start;
        // Measured from the start, not from the ray: 401.05 for (29, 0, 400), not 29.
        const double way = met < 0 ? 1e9 : distance(start, points[met]);
        EXPECT_THAT(cloud_of(points).get_closest_point_along_vec(start, beam_dir, 899, 100, 7.5_deg, dis_cut),
                    Pair(met, way));
        const Cluster& cluster = event.add({{.points = points}});
        EXPECT_THAT(cluster.get_closest_point_along_vec(start, beam_dir, 899, 100, 7.5_deg, dis_cut),
                    Pair(met < 0 ? start : points[met], way));
    }
}

// The sizes bring up the special cases: lists on either side of forty points, and a `two` with
// fewer than five neighbours to try.
TEST(Proximity, ClosestPairSearchesGiveWhatTheirPlainFormsGive)
{
    Scan::Dice dice(2);
    for (int trial = 0; trial < 200; ++trial) {
        const Scan::points_t one = dice.track(dice.between(1, trial % 2 ? 60 : 400));
        const Scan::points_t two = dice.track(dice.between(1, trial % 5 ? 200 : 6));
        HandMade event;
        const Cluster& first = event.add({{.points = one}});
        const Cluster& second = event.add({{.points = two}});
        EXPECT_EQ(first.get_closest_points(second), plain_cluster_search(one, two)) << trial;

        const closest_pair_t expected = plain_cloud_search(one, two);
        EXPECT_EQ(cloud_of(one).get_closest_points(cloud_of(two)), expected) << trial;
        EXPECT_EQ(cloud_of(one).get_closest_points(second), expected) << trial;
    }
}

TEST(Proximity, ClosestPairSearchesStopAtTheirLimits)
{
    HandMade event;
    const auto between_clusters = [&](const Scan::points_t& one, const Scan::points_t& two) {
        return event.add({{.points = one}}).get_closest_points(event.add({{.points = two}}));
    };
    const Scan::points_t ends{{0, 0, 0}, {100, 0, 0}};
    // The first sample's gap of 4.5 is below 5 and ends the search before the pair 1 mm apart is
    // seen.
    EXPECT_EQ(between_clusters(ends, {{0, 4.5, 0}, {100, 1, 0}}), closest_pair_t(0, 0, 4.5));
    EXPECT_EQ(between_clusters(ends, {{0, 5, 0}, {100, 1, 0}}), closest_pair_t(1, 1, 1));

    // Of forty points only the even ones are samples. One that merely equals the best pair still hops.
    Scan::points_t one(40);
    one[2] = {100, 0, 0};
    one[3] = {100, 4, 0};
    // Sample 0 sets the best to 10. Sample 2 is also 10 from (100, 10, 0), which leads back to
    // point 3, only 6 away.
    EXPECT_EQ(between_clusters(one, {{0, 10, 0}, {100, 10, 0}}), closest_pair_t(3, 1, 6));

    // Stepping stones from the origin, in turn of either set, with gaps of 100, 99, 98 mm and so on.
    one.assign(40, Point());
    Scan::points_t two;
    for (int stone = 0, z = 0; stone < 8; ++stone) {
        two.emplace_back(0, 0, z += 100 - 2 * stone);
        one[2 * stone + 1] = Point(0, 0, z += 99 - 2 * stone);
    }
    // Three rounds from the origin reach gaps of 99, 97 and 95; the cloud's five go on to 93 and
    // 91.
    EXPECT_EQ(between_clusters(one, two), closest_pair_t(5, 2, 95));
    EXPECT_EQ(cloud_of(one).get_closest_points(cloud_of(two)), closest_pair_t(9, 4, 91));
}

TEST(Proximity, ClearlyFartherIsNeverWrong)
{
    Scan::Dice dice(3);
    for (int trial = 0; trial < 100; ++trial) {
        const Scan::points_t one = dice.track(dice.between(1, trial % 2 ? 2 : 200));
        const Scan::points_t two = dice.track(dice.between(1, trial % 3 ? 200 : 2));
        HandMade event;
        const Cluster& first = event.add({{.points = one}});
        const Cluster& second = event.add({{.points = two}});
        // Asked with the exact least distance, even a rough bound must answer false.
        EXPECT_FALSE(first.clearly_farther_than(least_distance(one, two), second)) << trial;
    }
}

// The tracks' boxes overlap, in z from 400 to 1000, so comparing whole boxes shows no gap. The
// parallel lines are still 400 / sqrt(2), about 283 mm, apart.
TEST(Proximity, ClearlyFartherPartsSlantedTracksThatShareABox)
{
    HandMade event;
    const Cluster& one = event.add({{.points = points_along({0, 0, 0}, {1000, 0, 1000}, 1)}});
    const Cluster& two = event.add({{.points = points_along({0, 0, 400}, {1000, 0, 1400}, 1)}});
    EXPECT_TRUE(one.clearly_farther_than(100, two));
}

TEST(Proximity, ConnectedBlobsAreThoseOfAScanOverAllPairs)
{
    Scan::Dice dice(4);
    HandMade event;
    const auto random_cluster = [&]() -> const Cluster& {
        const auto range = [&] {
            const int begin = dice.between(0, 5);
            return IndexRange{begin, begin + dice.between(1, 4)};
        };
        Cluster& cluster = event.add({});
        for (int count = dice.between(1, 4); count > 0; --count)
            event.add(cluster, {.ticks = range(), .wires = std::array{range(), range(), range()}});
        return cluster;
    };
    // Sorts a copy by first slice; the stable second sort keeps `blob_less` order among equals.
    const auto in_time_order = [](std::vector<Blob*> blobs) {
        std::ranges::sort(blobs, blob_less);
        std::ranges::stable_sort(blobs, {}, &Blob::slice_index_min);
        return blobs;
    };

    std::size_t contacts = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const Cluster& live = random_cluster();
        const Cluster& dead = random_cluster();
        for (const int offset : {-1, 0, 2}) {
            std::vector<const Blob*> expected;
            // A live blob is listed once for each dead blob it touches, so repeats are expected.
            for (const Blob* theirs : in_time_order(dead.children())) {
                for (const Blob* ours : in_time_order(live.children())) {
                    // Ends are exclusive: 0 to 3 and 3 to 5 share no tick.
                    const bool share_a_tick = std::max(ours->slice_index_min(), theirs->slice_index_min()) <
                                              std::min(ours->slice_index_max(), theirs->slice_index_max());
                    if (share_a_tick && ours->overlap_fast(*theirs, offset)) expected.push_back(ours);
                }
            }
            EXPECT_EQ(live.is_connected(dead, offset), expected) << trial;
            contacts += expected.size();
        }
    }
    // Empty lists would agree too, so enough contacts must have occurred.
    EXPECT_GT(contacts, 200U);
}

} // namespace
