/*
 * Tests scratch clouds, which grow between queries, against scans over a parallel list of the same
 * points. An answer must cover points added since the last query, also after the cloud has moved,
 * while coordinates changed in place are searched after a rebuild of the tree. The last test pins
 * which requests throw and which merely report a miss.
 */
#include "KorvexTest/Support.h"
#include "facade/Scans.h"

#include <numbers>

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;
using testing::Pair;

namespace {

TEST(ScratchClouds, QueriesSeeEveryPointAddedSoFar)
{
    // Wires upright, along the beam and upright again, so that the planes see z, -y and z.
    Multi2DPointCloud flat(0, std::numbers::pi / 2, 0);
    Simple3DPointCloud cloud;
    Scan::points_t points;
    Scan::points_t from_above;
    Scan::Dice dice(1);
    for (int round = 0; round < 60; ++round) {
        for (int count = dice.between(1, 5); count > 0; --count) {
            const Point point = points.emplace_back(dice.point(10));
            // Plane 0 does not see y, so its distances are those between points with y set to 0.
            from_above.emplace_back(point.x(), 0, point.z());
            cloud.add(point);
            flat.add(point);
        }
        const Point query = dice.point(12);
        const std::size_t nearest = Scan::nearest(points, query);
        EXPECT_THAT(cloud.get_closest_kvpoint(query), Pair(nearest, points[nearest]));
        EXPECT_EQ(cloud.get_closest_index(query, 999), Scan::ranked(points, query));

        kd_results_t ranked = Scan::ranked(from_above, {query.x(), 0, query.z()});
        const double gap = std::sqrt(ranked.front().second);
        EXPECT_EQ(flat.get_closest_2d_index_knn(query, 999, 0), ranked);
        // Plane 2 has the same wire angle as plane 0, so the same ranking serves for it.
        EXPECT_THAT(flat.get_closest_2d_dis(query, 2, gap),
                    Pair(static_cast<int>(ranked.front().first), gap));
        EXPECT_THAT(flat.get_closest_2d_dis(query, 2, std::nextafter(gap, -1)), Pair(-1, 1e9));
        std::erase_if(ranked, [](const auto& hit) { return hit.second >= 25; });
        EXPECT_THAT(flat.get_closest_2d_index_radius(query, 5, 0),
                    testing::UnorderedElementsAreArray(ranked));
        // Only near equality, because the cosine of a rounded pi / 2 is not exactly 0.
        EXPECT_NEAR(flat.point(1, nearest)[1], -points[nearest].y(), 1e-9);
    }
}

TEST(ScratchClouds, ARebuiltTreeSearchesThePointsAsTheyAreNow)
{
    Simple3DPointCloud cloud;
    cloud.add(Point(1, 2, 3));
    cloud.add(Point(4, 5, 6));
    EXPECT_EQ(cloud.get_closest_kvpoint(Point(1, 4, 5)).first, 0);
    // Coordinate first, then point: the second point becomes (1, 5, 6). Its squared distance to
    // the query falls from 11 to 2, below the first point's 8.
    cloud.points()[0][1] = 1;
    EXPECT_EQ(cloud.kd(true).nearest(Point(1, 4, 5)), NFKDVec::hit_type(1, 2.0));
    EXPECT_EQ(String::format("%s", cloud), "Simple3DPointCloud  npts=2 (1 2 3) (1 5 6) kd:2 (1 2 3) (1 5 6)");
}

TEST(ScratchClouds, FollowTheirPointsWhenMovedAndGrown)
{
    std::vector<Simple3DPointCloud> clouds(1);
    clouds[0].add(Point(0, 0, 0));
    EXPECT_EQ(clouds[0].get_closest_kvpoint(Point(9, 9, 9)).first, 0);

    clouds.resize(100); // moves the first cloud, columns and index together
    for (int step = 1; step <= 100; ++step)
        clouds[0].add(Point(step, step, step));
    EXPECT_EQ(clouds[0].get_closest_kvpoint(Point(9, 9, 9)).first, 9);
    // The radius is a squared distance: one step away is 3, two steps are 12, so only points 49,
    // 50 and 51 lie within 3.5.
    EXPECT_EQ(clouds[0].kd().radius(3.5, Point(50, 50, 50)).size(), 3);
}

TEST(ScratchClouds, RefuseWhatTheyCannotAnswer)
{
    Simple3DPointCloud cloud;
    EXPECT_EQ(error_from([&] { cloud.add(std::vector{1.0, 2.0}); }), "points must be 3D");
    EXPECT_EQ(error_from([&] { cloud.get_closest_kvpoint({}); }), "no points found");
    EXPECT_EQ(error_from([&] { cloud.get_closest_point_along_vec({}, beam_dir, 80, 5, 5_deg, 30); }),
              "no points found");
    cloud.add(Point());
    EXPECT_EQ(error_from<IndexError>([&] { cloud.point(1); }), "point index 1 out of range 1");

    const Multi2DPointCloud flat(0, 0, 0);
    // Without points a 2D distance query reports a miss, where the 3D queries above throw.
    EXPECT_THAT(flat.get_closest_2d_dis({}, 0), Pair(-1, 1e9));
    EXPECT_EQ(error_from<IndexError>([&] { flat.point(0, 2); }), "point index 2 out of range 0");
    EXPECT_EQ(error_from([&] { flat.get_closest_2d_dis({}, 3); }), "invalid plane index 3");
    EXPECT_EQ(String::format("%s", flat), "Multi2DPointCloud  get_num_points 0 0 0");
}

} // namespace
