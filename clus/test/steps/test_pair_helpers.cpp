// Where two clusters come closest, and whether the wire planes see two directions agree.

#include "KorvexClus/ClusteringSteps.h"

#include "KorvexTest/Support.h"
#include "support/HandMade.h"

#include <numbers>
#include <random>

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

struct Approach {
    double width = invalid_dist;
    Point on_first;
    Point on_second;
};

Approach approach_of(const Cluster& first, const Cluster& second, double length_1, double length_2)
{
    Approach found;
    // The call returns the width and fills the two points through its last arguments.
    found.width = Find_Closest_Points(first, second, length_1, length_2, 0, found.on_first, found.on_second);
    return found;
}

TEST(StrategicPoints, AreTheExtremesAndThenTheHullEachOnce)
{
    const Point top{0, 50, 0}, bottom{0, -50, 0}, front{0, 0, 50}, back{0, 0, -50};
    // The bulge and the dent have coordinates that add up to 90 in size, against 50 for the six
    // extremes, so they stick out of the body that those span. The point inside adds up to 6.
    const Point earliest{-50, 0, 0}, latest{50, 0, 0}, bulge{30, 30, 30}, dent{-30, -30, -30},
        inside{1, 2, 3};
    HandMade event;
    const Cluster& cluster =
        event.add(blob_per_point({bulge, latest, inside, back, earliest, bottom, dent, front, top}));

    std::vector<Point> points;
    for (const auto& [point, blob] : get_strategic_points(cluster)) {
        points.push_back(point);
        EXPECT_EQ(blob->center_pos(), point);
    }
    // The extremes are corners of the hull as well, so they would come twice if the hull were
    // appended unfiltered. The order of the input is mixed, so this order is not just copied from
    // it.
    EXPECT_THAT(points, testing::ElementsAre(top, bottom, front, back, earliest, latest, bulge, dent));
}

TEST(FindClosestPoints, AgreesWithBruteForceOnStraightTracks)
{
    // A fixed seed and a plain remainder give the same tracks everywhere, which the standard
    // distributions do not promise across libraries.
    std::mt19937 random(1);
    const auto coordinate = [&] { return static_cast<double>(random() % 300); };
    const auto anywhere = [&] { return Point{coordinate(), coordinate(), coordinate()}; };

    for (int trial = 0; trial < 20; ++trial) {
        const std::vector<Point> one = points_along(anywhere(), anywhere(), 10);
        const std::vector<Point> two = points_along(anywhere(), anywhere(), 10);
        double least = invalid_dist;
        for (const Point& a : one) {
            for (const Point& b : two)
                least = std::min(least, distance(a, b));
        }

        // The search may come to rest a point or two short of the very best pair.
        HandMade event;
        const Cluster& first = event.add(blob_per_point(one));
        // The first length runs through 0, 1 and 2 against a fixed 1, so both clusters get to be
        // the shorter one, and ties occur too.
        const Approach found = approach_of(first, event.add(blob_per_point(two)), trial % 3, 1);
        EXPECT_NEAR(found.width, least, 2) << trial;
        // The width must belong to the very points returned, so this comparison is exact where the
        // one above allows 2.
        EXPECT_EQ(found.width, distance(found.on_first, found.on_second));
        EXPECT_THAT(one, testing::Contains(found.on_first));
        EXPECT_THAT(two, testing::Contains(found.on_second));
    }
}

TEST(FindClosestPoints, SearchesFromTheShorterClusterAndStopsAtATouch)
{
    // Two rails with three narrow places. The search starts at a rail's highest point, which is at the left
    // end of one and at the right end of the other.
    const auto narrowest = [](double left, double length_1, double length_2) {
        HandMade event;
        // The narrow places are `left`, 2 and 3 wide, from left to right. The first rail is
        // highest at y = 1 on the left, the second at y = 3 on the right.
        const Cluster& first = event.add(blob_per_point({{0, 1, 0}, {0, -50, 100}, {0, 0, 200}}));
        const Cluster& second = event.add(blob_per_point({{left, 1, 0}, {2, -50, 100}, {0, 3, 200}}));
        return approach_of(first, second, length_1, length_2).width;
    };
    // Starting from the first rail, a width of 4 already counts as a touch and ends the search. A
    // width of 5 does not, and the search goes on to the 2. Starting from the second rail it stops
    // at the 3, and equal lengths start there too.
    EXPECT_EQ(narrowest(4, 10, 20), 4);
    EXPECT_EQ(narrowest(5, 10, 20), 2);
    EXPECT_EQ(narrowest(4, 20, 10), 3);
    EXPECT_EQ(narrowest(4, 10, 10), 3);
}

TEST(FindClosestPoints, RefusesAnEmptyCluster)
{
    HandMade event;
    const Cluster& dot = event.add(blob_per_point({{1, 2, 3}}));
    const Cluster& empty = event.add({});
    // The empty cluster comes once as the longer and once as the shorter, by the lengths passed,
    // so it is refused on either side of the search.
    EXPECT_EQ(error_from([&] { approach_of(dot, empty, 1, 2); }), "Find_Closest_Points: given empty cluster");
    EXPECT_THROW(approach_of(empty, dot, 1, 2), ValueError);
}

TEST(AngleConsistency, CountsThePlanesThatSeeTwoDirectionsAgree)
{
    struct Case {
        Vector a, b;
        bool same_direction;
        double cut;
        int planes;
    };
    // The u and v planes see a step in z at half its size, so (1, 0, 1) is 26.6 degrees from the drift there.
    const Vector along_u_wires{0, 0.5, std::sqrt(0.75)};
    // The w plane sees (1, 0, 1) at 45 degrees, so a cut of 27 admits u and v and one of 46 all
    // three. Without `same_direction` the second vector counts as reversed. A cut of 0 still
    // admits equal directions, so the limit itself is included. A zero vector agrees everywhere in
    // the one sense and nowhere in the other.
    const std::vector<Case> cases{
        {{1, 0, 0}, {1, 0, 1}, true, 26, 0},    {{1, 0, 0}, {1, 0, 1}, true, 27, 2},
        {{1, 0, 0}, {1, 0, 1}, true, 46, 3},    {{-1, 0, 0}, {1, 0, 1}, false, 27, 2},
        {{-1, 0, 0}, {1, 0, 1}, true, 27, 0},   {{1, 0, 0}, drift_dir + along_u_wires, true, 1, 1},
        {{1, 2, 3}, {-1, -2, -3}, false, 1, 3}, {{1, 0, 0}, {2, 0, 0}, true, 0, 3},
        {{1, 2, 3}, {0, 0, 0}, true, 1, 3},     {{1, 2, 3}, {0, 0, 0}, false, 1, 0},
    };
    constexpr double sixty = std::numbers::pi / 3;
    for (const Case& c : cases) {
        for (int wanted = 0; wanted <= 3; ++wanted) {
            // Asking for each number from 0 to 3 pins the count of agreeing planes exactly,
            // although the function answers just yes or no.
            EXPECT_EQ(is_angle_consistent(c.a, c.b, c.same_direction, c.cut, sixty, -sixty, 0, wanted),
                      wanted <= c.planes)
                << c.a << c.b << " within " << c.cut << " in " << wanted;
        }
    }
}

} // namespace
