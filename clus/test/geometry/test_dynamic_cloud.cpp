/*
 * Compares DynamicPointCloud with answers worked out by brute force or by hand. The first test
 * grows a cloud in rounds and checks its nearest and radius lookups in each plane against a scan
 * of all points added so far. The other two check the points made from a stored path and along a
 * ray, together with the value dist_cut gives for them.
 */
#include "KorvexClus/DynamicPointCloud.h"
#include "geometry/BruteForce.h"
#include "support/Clouds.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;
using testing::Pointwise;

namespace {

constexpr std::array wire_angles{1.0472, -1.0472, 0.0};
using point_info_t = DynamicPointCloud::point_info_t;

DynamicPointCloud empty_cloud()
{
    return {wire_angles[0], wire_angles[1], wire_angles[2]};
}

std::vector<Point> points_in(const DynamicPointCloud& cloud)
{
    std::vector<Point> points;
    for (std::size_t index = 0; index < cloud.get_num_points(); ++index)
        points.push_back(cloud.point3d(index));
    return points;
}

double distance_in_plane(const Point& a, const Point& b, int plane)
{
    const Vector d = a - b;
    // Movement along the wires drops out. For the plane at angle 0, a difference of (3, 100, 4)
    // gives a distance of 5.
    return std::hypot(d.x(), std::cos(wire_angles[plane]) * d.z() - std::sin(wire_angles[plane]) * d.y());
}

MATCHER(SameHit, "is the same point at the same distance")
{
    const auto& [found, expected] = arg;
    // Distances may differ by rounding, but the owner and the index must match exactly.
    return std::abs(get<0>(found) - get<0>(expected)) < 1e-9 && get<1>(found) == get<1>(expected) &&
           get<2>(found) == get<2>(expected);
}

TEST(DynamicCloud, FindsWhatEachPlaneSeesWhileItGrows)
{
    Dice dice(1);
    HandMade event;
    DynamicPointCloud cloud = empty_cloud();
    // The answer expected whenever no point qualifies, both from an empty cloud and from too short
    // a limit.
    const point_info_t nothing{1e9, nullptr, std::numeric_limits<std::size_t>::max()};
    EXPECT_EQ(cloud.get_closest_2d_point_info(centre, 0), nothing);

    std::vector<std::pair<Point, const Cluster*>> added;
    for (int round = 0; round < 30; ++round) {
        std::vector<Point> points(dice.between(1, round % 5 ? 10 : 200));
        for (Point& point : points)
            point = centre + dice.offset(200);
        const Cluster* cluster = &event.add({{.points = points}});
        cloud.add_points(cluster, 0, 0);
        // Kept in the order of insertion, so a position here equals the index in the cloud, which
        // runs on across clusters.
        for (const Point& point : points)
            added.emplace_back(point, cluster);

        for (const int plane : all_planes) {
            EXPECT_EQ(cloud.dist_cut(plane, added.size() - 1), wire_under(points.back(), plane));

            const Point query = centre + dice.offset(250);
            std::vector<point_info_t> all;
            for (const auto& [point, owner] : added)
                all.emplace_back(distance_in_plane(point, query, plane), owner, all.size());
            const point_info_t nearest = std::ranges::min(all);
            const double reach = get<0>(nearest);
            EXPECT_THAT(std::tuple(cloud.get_closest_2d_point_info(query, plane), nearest), SameHit());
            // The limit is tried just above and just below the true distance, so equality is never
            // put to the test.
            EXPECT_THAT(std::tuple(cloud.get_closest_2d_point_info(query, plane, reach + 1e-6), nearest),
                        SameHit());
            EXPECT_EQ(cloud.get_closest_2d_point_info(query, plane, reach - 1e-6), nothing);

            // Done after the nearest is taken, as it cuts down the list. A hit at exactly 40
            // counts as outside the radius.
            std::erase_if(all, [](const point_info_t& hit) { return get<0>(hit) >= 40; });
            EXPECT_THAT(cloud.get_2d_points_info(query, 40, plane),
                        testing::UnorderedPointwise(SameHit(), all));
        }
    }
}

TEST(DynamicCloud, FillsInTheJumpsOfAStoredPath)
{
    const auto at = [](double z) { return centre + Vector(0, 0, z); };
    HandMade event;
    const Cluster& cluster = event.add(chains({{at(0), at(6), at(26), at(38)}}));
    DynamicPointCloud cloud = empty_cloud();
    cloud.add_points(&cluster, 1, 6);
    EXPECT_EQ(cloud.get_num_points(), 0u) << "no path is stored yet";

    // The paths from point 0 must be computed before the one to point 3 can be picked out, and
    // only then does add_points have something to walk.
    cluster.dijkstra_shortest_paths(0, false);
    cluster.cal_shortest_path(3);
    cloud.add_points(&cluster, 1, 6);
    // The gap of 6 does not exceed the step and stays whole. The gap of 20 becomes four parts of
    // 5, and the gap of 12 becomes three parts of 4, not two of 6.
    EXPECT_THAT(points_in(cloud), Pointwise(SamePoint(), {at(0), at(6), at(11), at(16), at(21), at(26),
                                                          at(30), at(34), at(38)}));
    EXPECT_EQ(cloud.dist_cut(2, 3), 24);
    // The nearest point is the filled-in one at 11, so such points must carry the cluster as their
    // owner.
    EXPECT_EQ(get<1>(cloud.get_closest_2d_point_info(at(12), 2)), &cluster);
}

TEST(DynamicCloud, RayStopsShortOfItsRangeAndWidensWithinLimits)
{
    DynamicPointCloud cloud = empty_cloud();
    cloud.add_points(nullptr, centre, {0, 3, 4}, -50, 45, 15_deg);
    cloud.add_points(nullptr, centre, {0, 3, 4}, 560, 45, 15_deg);
    // The negative length adds nothing. The direction has length 5 and is scaled to (0, 0.6, 0.8).
    // A range of 560 at steps of up to 45 makes 13 parts of about 43.08, and the 13 points start
    // at the centre, so the last lies near 517.
    EXPECT_THAT(points_in(cloud), Pointwise(SamePoint(), row_of(13, centre, Vector(0, 0.6, 0.8) * 560 / 13)));

    // The cone widens by 11.149 mm from one point to the next.
    for (const auto& [index, tolerance] :
         {std::pair{0, 24}, {2, 24}, {3, 33}, {6, 66}, {11, 122}, {12, 130}}) {
        // The width is 560 / 13 times the sine of 15 degrees per point, cut to a whole number and
        // held between 24 and 130. Index 2 gives 22.3 and is raised to 24, index 6 gives 66.9 and
        // becomes 66, and index 12 gives 133.8 and is lowered to 130.
        for (const int plane : all_planes)
            EXPECT_EQ(cloud.dist_cut(plane, index), tolerance);
    }
}

} // namespace
