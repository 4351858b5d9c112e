/*
 * Checks the paths a cluster finds between its points, and what is made of them: blob lists,
 * skeletons, thinned points and a text dump. Each test lays out a few points in a HandMade event
 * and compares with a path worked out by hand. Control runs in two steps, a search from a source
 * and then a trace to a target, and the trace leaves its result in the cluster. The getters read
 * that stored path, so the latest trace decides what they return.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "geometry/Paths.h"
#include "support/Scene.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;
using testing::ElementsAre;

namespace {

std::list<std::size_t> path_between(const Cluster& cluster, std::size_t from, std::size_t to)
{
    // The search must come first: the trace on the next line refuses to run on a cluster that has
    // had none.
    cluster.dijkstra_shortest_paths(from, false);
    cluster.cal_shortest_path(to);
    return cluster.get_path_kvps();
}

std::vector<Point> on_z_axis(const std::vector<double>& zs)
{
    std::vector<Point> points;
    for (const double z : zs)
        points.emplace_back(0, 0, z);
    return points;
}

TEST(Paths, CountEachEdgeInWholeMillimetres)
{
    // All three points are linked. The detour is longer, but each of its legs counts as 1 or as 2.
    for (const auto& [aside, path] : {std::pair{1.3, std::list<std::size_t>{0, 1, 2}}, {1.4, {0, 2}}}) {
        // With aside 1.3 a leg is sqrt(1.69 + 2.25) = 1.98 and counts as 1, so the detour costs 2
        // against 3 for the direct edge. With 1.4 a leg is 2.05 and counts as 2, so the detour
        // costs 4 and loses.
        HandMade event;
        const Cluster& cluster = event.add({{.points = {{0, 0, 0}, {0, aside, 1.5}, {0, 0, 3}},
                                             .max_wire_interval = 9,
                                             .min_wire_interval = 9}});
        EXPECT_EQ(path_between(cluster, 0, 2), path);
    }
}

TEST(Paths, RunFromTheLatestSourceAndListTheBlobsOnTheWay)
{
    // The second blob is a stepping stone across the long link of the first.
    HandMade event;
    // Points are numbered through the blobs in order, so z = 3.5 is point 4. Going 2, 3.5, 5 costs
    // 1 + 1, each 1.5 being cut to 1, while the direct link costs 3.
    const Cluster& cluster = event.add(
        {{.points = on_z_axis({0, 2, 5, 7}), .point_wires = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {4, 4, 4}}},
         {.points = on_z_axis({3.5}), .point_wires = {{2, 2, 2}}}});
    const Blob* a = cluster.children()[0];
    const Blob* b = cluster.children()[1];

    EXPECT_THAT(path_between(cluster, 0, 3), ElementsAre(0, 1, 4, 2, 3));
    // Neighbours on the path that share a blob give one entry, but a blob entered again is listed
    // again.
    EXPECT_THAT(cluster.get_path_blobs(), ElementsAre(a, b, a));
    EXPECT_THAT(path_between(cluster, 4, 0), ElementsAre(4, 1, 0));
    EXPECT_THAT(cluster.get_path_blobs(), ElementsAre(b, a));
    EXPECT_THAT(path_between(cluster, 4, 4), ElementsAre(4));
    EXPECT_THAT(cluster.get_path_blobs(), ElementsAre(b));
}

TEST(Paths, JumpToAnUnreachedPointAndRefuseBadRequests)
{
    HandMade event;
    // The rows hold points 0 to 200 and 201 to 401, so 402 is the first index out of range.
    const Cluster& cluster = event.add(
        chains({row_of(201, centre, {1, 1, 1}), row_of(201, centre - Vector(99, 0, 0), {0, 1, 1})}));
    EXPECT_THROW(cluster.cal_shortest_path(0), ValueError);
    EXPECT_THROW(cluster.Connect_graph(), ValueError);
    EXPECT_THROW(cluster.dijkstra_shortest_paths(402, false), IndexError);

    const Capture test_lines;
    ASSERT_THAT(cluster.examine_graph(true), ElementsAre(0, 1));
    // Point 300 lies in the second row, which the search from 5 does not reach. The path then
    // jumps straight from source to target and names the target twice.
    EXPECT_THAT(path_between(cluster, 5, 300), ElementsAre(5, 300, 300));
    EXPECT_THROW(cluster.cal_shortest_path(402), IndexError);
}

TEST(Paths, OneThatJumpsToAndFroForKilometresIsFoundButNotFilledIn)
{
    // Its length in millimetres is beyond an int.
    std::vector<Point> zigzag;
    // The 1199 steps of about 2e6 mm add up to 2.398e9 mm, above the 2147483647 that a 32-bit int
    // holds. This is also the 2398000 m of the message below.
    for (int step = 0; step < 1200; ++step)
        zigzag.emplace_back(step % 2 == 0 ? -1e6 : 1e6, 0, step);
    HandMade event;
    const Cluster& cluster = event.add(chains({zigzag}));

    // All 1200 points are on the path, so the sum of its edges did not wrap around and spoil the
    // search.
    EXPECT_EQ(path_between(cluster, 0, 1199).size(), 1200u);
    EXPECT_EQ(error_from([&] { filled_in_path(cluster, 1e6); }),
              "a path of 2398000 m through one cluster is no track");
}

TEST(Paths, SkeletonFollowsAKinkedTrackFromEndToEndUnlessAPathIsStored)
{
    const Point a = centre + Vector(-150, 100, -200);
    const Point b = centre + Vector(200, 150, 250);
    const Scene scene({{a, centre}, {centre, b}});
    const Cluster& cluster = scene.cluster_at(centre);

    ASSERT_TRUE(cluster.construct_skeleton(true));
    const std::vector<Point> path = cluster.indices_to_points(cluster.get_path_kvps());
    // The kink at centre is tested along with both ends, since a path cutting the corner could
    // still have its ends in the right place.
    for (const Point& place : {a, centre, b})
        EXPECT_LT(distance(path[nearest_of(path, place)], place), 12) << place;
    // The difference is signed, so the path has to start at the end that lies farther along the
    // main axis. Ends a and b are about 572 mm apart, and at most 20 mm of that may be lost.
    EXPECT_GT((path.front() - path.back()).dot(cluster.get_pca_axis(0)), distance(a, b) - 20);

    // This trace replaces the skeleton's path. The call after it must report false and leave the
    // list as it is.
    const std::list<std::size_t> stored = path_between(cluster, 3, 9);
    EXPECT_FALSE(cluster.construct_skeleton(true));
    EXPECT_EQ(cluster.get_path_kvps(), stored);
}

// The step is 10. Point 10 is dropped when the next one is at 17, but kept when it is at 18. Point
// 5 is too near the start to be kept, even though 18 follows. The last point can go too: 23, only
// 5 past 18, is dropped by both methods, and 25.5, which is 7.5 past, only by the second.
TEST(Paths, ThinningKeepsAPointEarlyRatherThanLeaveALongJump)
{
    struct Case {
        std::vector<double> path, kept_of_stored, kept_of_given;
    };
    for (const auto& [path, kept_of_stored, kept_of_given] : std::vector<Case>{
             {{0}, {0}, {0}},
             {{0, 4, 8, 12, 16, 20}, {0, 12, 20}, {0, 12, 20}},
             {{0, 10, 17}, {0, 17}, {0, 17}},
             {{0, 10, 18}, {0, 10, 18}, {0, 10, 18}},
             {{0, 5, 18, 23}, {0, 18}, {0, 18}},
             {{0, 5.5, 18, 25.5}, {0, 5.5, 18, 25.5}, {0, 18}},
         }) {
        HandMade event;
        const Cluster& cluster = event.add(chains({on_z_axis(path)}));
        // Called for its side effect: the cluster holds this path when organize_path_points runs.
        path_between(cluster, 0, path.size() - 1);
        std::vector<Point> points = on_z_axis(path);
        cluster.organize_path_points(points, 10);
        EXPECT_EQ(points, on_z_axis(kept_of_stored));

        points = on_z_axis(path);
        cluster.organize_points_path_vec(points, 10);
        EXPECT_EQ(points, on_z_axis(kept_of_given));
    }
}

TEST(Paths, UnfoldingDropsSharpCornersOfTheThinnedPath)
{
    // The path is taken by value, because the thinning changes its argument in place.
    const auto unfolded = [](std::vector<Point> path) {
        Cluster::organize_points_path_vec(path, 10);
        return path;
    };
    // Two arms of 50 mm meet at the origin with the given angle between them, so a small opening
    // is a sharp turn back. The limit lies between 74.9 and 75.1 degrees.
    const auto corner = [](Degrees opening) {
        return std::vector<Point>{
            {0, 0, 50}, {}, Vector(0, std::sin(radians(opening)), std::cos(radians(opening))) * 50};
    };
    EXPECT_EQ(unfolded(corner(75.1_deg)).size(), 3u);
    EXPECT_EQ(unfolded(corner(74.9_deg)).size(), 2u);
    // Thinning drops 38, which is 2 from 40. The path then folds back at 40 with an opening of 0,
    // so 40 goes as well, and the two equal points at 20 both stay.
    EXPECT_EQ(unfolded(on_z_axis({0, 20, 40, 38, 20, 0})), on_z_axis({0, 20, 20, 0}));
    EXPECT_THAT(unfolded({}), testing::IsEmpty());
}

TEST(Paths, GraphAsText)
{
    HandMade event;
    const Cluster& cluster = event.add(chains({{{1, 2, 3}, {1, 2, 5.5}}}));
    // Dumping does not build the graph: before Create_graph there is only the placeholder text.
    EXPECT_EQ(cluster.dump_graph(), "empty graph");
    cluster.Create_graph(false);
    // The edge shows its true length, 5.5 - 3 = 2.5, not the whole millimetres that the path
    // search counts.
    EXPECT_EQ(cluster.dump_graph(), "MCUGraph:\nVertices: 2\nEdges: 1\nVertex Properties:\n"
                                    "Vertex 0: Index = 0(1 2 3)\nVertex 1: Index = 1(1 2 5.5)\n"
                                    "Edge Properties:\nEdge (0,1) [ (1 2 3), (1 2 5.5) ]: Distance = 2.5\n");
}

} // namespace
