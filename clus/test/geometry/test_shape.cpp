/*
 * Checks the shape measures of a cluster: its principal axes, its extreme points and its convex
 * hull. Points are placed so that the answer is known beforehand, or is compared with a plain
 * search over the same points. The axes, their values and the centre are state kept by the
 * cluster, which the getters read and Calc_PCA with given points overwrites. The order of calls
 * therefore matters in those tests, while the extremes and hulls are each read from a cluster just
 * built.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

TEST(PrincipalAxes, AreOrderedBySpreadAndTheirValuesAreSumsOfSquares)
{
    // Three unit vectors at right angles to each other, none along a coordinate axis, so a mix-up
    // of components would show.
    const std::array axes{Vector(2, 3, 6) / 7, Vector(3, -6, 2) / 7, Vector(6, 2, -3) / 7};
    const std::array reach{30.0, 20.0, 5.0};
    std::vector<BlobSketch> blobs;
    // The widest pair is added last and has charge 0, so neither the order of the blobs nor their
    // charge can produce the expected ranking.
    for (const int rank : {1, 2, 0}) {
        const Vector arm = axes[rank] * reach[rank];
        blobs.push_back(
            {.points = {centre + arm, centre - arm}, .charge = 100.0 * rank}); // charge has no say
    }
    HandMade event;
    const Cluster& cluster = event.add(blobs);

    EXPECT_LT(distance(cluster.get_center(), centre), 1e-9);
    for (const int rank : {0, 1, 2}) {
        // An axis has no preferred sign, hence the absolute value.
        EXPECT_NEAR(std::abs(cluster.get_pca_axis(rank).dot(axes[rank])), 1, 1e-9);
        // Two points at +30 and -30 give 2 * 900 = 1800. The sum is not divided by the number of
        // points.
        EXPECT_NEAR(cluster.get_pca_value(rank), 2 * reach[rank] * reach[rank], 1e-6);
    }
    EXPECT_EQ(error_from<IndexError>([&] { cluster.get_pca_axis(3); }), "axis 3 < 0 || axis >= 3");
    EXPECT_EQ(error_from<IndexError>([&] { cluster.get_pca_value(-1); }), "axis -1 < 0 || axis >= 3");
}

TEST(PrincipalAxes, OfFewerThanThreePointsAreZeroAroundTheMean)
{
    const Point other = centre + Vector(2, 4, 6);
    // The cases hold none, one and two points. Even two distinct points, which do define a line,
    // get a zero axis.
    for (const auto& [points, mean] : {std::pair{std::vector<Point>{}, Point{}},
                                       {{centre}, centre},
                                       {{centre, other}, centre + Vector(1, 2, 3)}}) {
        HandMade event;
        const Cluster& few = event.add(blob_per_point(points));
        EXPECT_EQ(few.get_center(), mean);
        EXPECT_EQ(few.get_pca_axis(0), Vector());
        EXPECT_EQ(few.get_pca_value(0), 0);

        // Points at z = 0, 10 and 20 have their mean at 10, and so a first value of 100 + 0 + 100
        // = 200.
        const Cluster& track = event.add({{.points = row_of(3, {}, {0, 0, 10})}});
        track.Calc_PCA();
        // Too few given points replace the centre and clear the axis, but the value of 200 from
        // the call before stays.
        track.Calc_PCA(points);
        EXPECT_EQ(track.get_center(), mean);
        EXPECT_EQ(track.get_pca_axis(0), Vector());
        EXPECT_DOUBLE_EQ(track.get_pca_value(0), 200);
    }
}

TEST(PrincipalAxes, OfGivenPointsReplaceTheClustersOwn)
{
    HandMade event;
    const Cluster& cluster = event.add({{.points = row_of(5, centre, {0, 0, 10})}});
    // Around their own mean these points spread along y only, with 200 as sum of squares. Around
    // the origin x contributes 3 * 100 * 100 = 30000 and outweighs it.
    const std::vector<Point> upright = row_of(3, {100, -10, 0}, {0, 10, 0});
    EXPECT_NEAR(std::abs(cluster.get_pca_axis(0).z()), 1, 1e-12);

    // Seen from afar, the spread lies along the line of sight.
    EXPECT_NEAR(std::abs(cluster.calc_pca_dir({}, upright).x()), 1, 1e-12);

    cluster.Calc_PCA(upright);
    // Without arguments the call keeps axes that are already there, so the results for the given
    // points survive it.
    cluster.Calc_PCA();
    EXPECT_EQ(cluster.get_center(), Point(100, 0, 0));
    EXPECT_NEAR(std::abs(cluster.get_pca_axis(0).y()), 1, 1e-12);
}

TEST(Extremes, OfTheMainAxisComeUpperEndFirst)
{
    Dice dice(1);
    HandMade event;
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<Point> points = row_of(9, centre, dice.offset(10));
        const auto [lower, upper] = std::ranges::minmax(points, {}, &Point::y);
        // After the rotation the ends of the row sit at positions 4 and 5, so taking the first and
        // last point would fail.
        std::ranges::rotate(points, points.begin() + 4);
        EXPECT_EQ(event.add({{.points = points}}).get_main_axis_points(), std::pair(upper, lower));
    }
}

TEST(Extremes, AlongAnAxisAreTheFirstAmongEquals)
{
    // Each extreme is shared by two points. For y = 7 these are p[2] and p[3], and p[2] wins as
    // the earlier one. The front is the end with the larger z.
    const std::vector<Point> p{{1, 1, 1}, {5, 0, 1}, {5, 7, -2}, {-3, 7, 4}, {-3, 0, 4}, {0, 3, -2}};
    HandMade event;
    const Cluster& cluster = event.add(blob_per_point(p));
    EXPECT_EQ(cluster.get_highest_lowest_points(), std::pair(p[2], p[1]));
    EXPECT_EQ(cluster.get_earliest_latest_points(), std::pair(p[3], p[1]));
    EXPECT_EQ(cluster.get_front_back_points(), std::pair(p[3], p[2]));
    EXPECT_THROW(cluster.get_highest_lowest_points(3), IndexError);

    // Without points the pairs along an axis fall back to default points and the hull to an empty
    // list, whereas the searches for two ends throw.
    const Cluster& empty = event.add({});
    EXPECT_EQ(empty.get_front_back_points(), point_pair_t());
    EXPECT_THAT(empty.get_hull(), testing::IsEmpty());
    EXPECT_THROW(empty.get_two_extreme_points(), std::out_of_range);
    EXPECT_THROW(empty.get_main_axis_points(), std::out_of_range);
}

TEST(Extremes, FarthestApartAreSmoothedOverTheBlobsWithinFiveCentimetres)
{
    HandMade event;
    const Cluster& cluster = event.add({{.points = {{0, 0, 0}}},
                                        {.points = {{48, 0, 0}}, .charge = 3},
                                        {.points = {{950, 0, 0}}},
                                        {.points = {{1000, 0, 0}}}});
    // The blob at 48 is within reach of the end at 0 and weighs three times as much: 48 * 3 / 4 =
    // 36. The one at 950 is exactly 50 from the other end and does not count, so 1000 stays.
    EXPECT_EQ(cluster.get_two_extreme_points(), std::pair(Point(36, 0, 0), Point(1000, 0, 0)));

    // The pair along z is 1000 apart and beats the 800 along y. Its upper z end comes first
    // although it was added last.
    const Cluster& cross = event.add(blob_per_point({{0, -400, 0}, {0, 0, -500}, {0, 400, 0}, {0, 0, 500}}));
    EXPECT_EQ(cross.get_two_extreme_points(), std::pair(Point(0, 0, 500), Point(0, 0, -500)));
}

TEST(Hull, OfABoxIsItsCornersInPointOrderAndFullPrecision)
{
    std::vector<Point> points;
    std::vector<Point> corners;
    // The three base-3 digits of the code give the 27 places of a 3 x 3 x 3 lattice. Only the 8
    // corners have all three offsets nonzero, and so a squared length of 3.
    for (int code = 26; code >= 0; --code) {
        const Vector place(code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1);
        points.push_back(centre + place * 10.1);
        if (place.magnitude2() == 3) corners.push_back(points.back());
    }
    HandMade event;
    // Compared without tolerance: a hull point has to be the very input point, not one rebuilt
    // from rounded coordinates.
    EXPECT_EQ(event.add(blob_per_point(points)).get_hull(), corners);
}

TEST(Hull, LeavesNoPointOutsideEvenWhenTheClusterIsFlat)
{
    for (unsigned seed = 0; seed < 60; ++seed) {
        // A lump, one time slice, a slanted sheet, a line, or a single place.
        Dice dice(seed);
        const Vector a = dice.offset(1);
        const Vector b = dice.offset(1);
        // The first 15 seeds give clusters of 1, 2 and 3 points, too few for a solid. Seed 7, for
        // example, makes 1 + 7 / 5 = 2 points on a slanted sheet.
        std::vector<Point> points(seed < 15 ? 1 + seed / 5 : dice.between(4, 80));
        for (Point& point : points) {
            const Vector r = seed % 2 ? dice.offset(200) : dice.lattice_offset(3, 3);
            point = centre +
                    std::array{r, Vector(0, r.y(), r.z()), a * r.x() + b * r.y(), a * r.x(), a}[seed % 5];
        }

        HandMade event;
        const std::vector<Point>& hull = event.add({{.points = points}}).get_hull();
        // This has to stop the test, since the maximum of an empty range below would be undefined.
        ASSERT_FALSE(hull.empty()) << "seed " << seed;
        for (int trial = 0; trial < 200; ++trial) {
            // In a given direction a hull must reach exactly as far as the points do. If it falls
            // short, some point lies outside. The direction is drawn once per trial, so both
            // maxima use the same one.
            const auto height = [up = dice.offset(1).norm()](const Point& point) { return point.dot(up); };
            ASSERT_NEAR(height(std::ranges::max(hull, {}, height)),
                        height(std::ranges::max(points, {}, height)), 0.01)
                << "seed " << seed;
        }
    }
}

} // namespace
