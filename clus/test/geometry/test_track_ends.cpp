#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

constexpr Point start{1000, 0, 5000};
constexpr Vector steep{-0.6, 0, 0.8};
constexpr Vector flat{0, 0.6, 0.8}; // within the wire planes

/// `dir` turned towards `side`, which is at right angles to it.
Vector turned(const Vector& dir, const Vector& side, Degrees angle)
{
    return dir * std::cos(radians(angle)) + side * std::sin(radians(angle));
}

TEST(Walk, FollowsABendingTrackToItsEnd)
{
    for (const auto& [dir, side] : {std::pair{steep, vertical_dir}, {flat, flat.cross(drift_dir)}}) {
        std::vector<Point> arc{start};
        for (int taken = 0; taken < 400; ++taken)
            arc.push_back(arc.back() + turned(dir, side, taken * 0.1_deg) * 5);
        HandMade event;
        const Cluster& cluster = event.add({{.points = arc}});
        EXPECT_EQ(cluster.get_furthest_kvpoint(start, dir * 7, 50, 0), arc.back()) << dir;
        EXPECT_EQ(cluster.get_furthest_kvpoint(arc[20], -dir, 10, 0), start) << dir;
        EXPECT_EQ(cluster.get_furthest_kvpoint(arc[20], {}, 10, 0), arc[20]) << dir;
    }
}

TEST(Walk, TakesAtMostFourHundredSteps)
{
    const std::vector<Point> track = row_of(500, start, steep * 10);
    HandMade event;
    EXPECT_EQ(event.add({{.points = track}}).get_furthest_kvpoint(start, steep, 10, 12), track[400]);
}

TEST(Walk, ReachesAPointAheadOnlyIfItKeepsTheCourse)
{
    struct Case {
        Vector dir;
        int allowed_nstep;
        double ahead;
        Degrees accepted, refused;
    };
    for (const auto& [dir, allowed_nstep, ahead, accepted, refused] : {
             // Single steps.
             Case{steep, 0, 60, 24_deg, 26_deg},
             {steep, 0, 88, 24_deg, 24.5_deg}, // 36 mm from the line
             {flat, 0, 60, 44_deg, 46_deg},
             // Leaps over a gap.
             {steep, 12, 100, 29_deg, 31_deg},
             {steep, 12, 150, 23_deg, 24_deg}, // 60 mm from the line
             {steep, 12, 295, 19_deg, 21_deg},
             {steep, 12, 305, 14_deg, 16_deg},
             {steep, 12, 445, 14_deg, 16_deg},
             {steep, 12, 455, 9_deg, 11_deg},
             {flat, 12, 400, 44_deg, 46_deg},
             // One round of probes ends 90 mm ahead, and must get nearer to the point than to the track.
             {steep, 1, 170, 17_deg, 20_deg},
         }) {
        const Vector side = dir == flat ? flat.cross(drift_dir) : vertical_dir;
        for (const Degrees turn : {accepted, refused}) {
            const Point dot = start + turned(dir, side, turn) * ahead;
            HandMade event;
            const Cluster& cluster = event.add(chains({row_of(50, start, -dir * 5), {dot}}));
            EXPECT_EQ(cluster.get_furthest_kvpoint(start, dir, 50, allowed_nstep),
                      turn == accepted ? dot : start)
                << ahead << " mm ahead of " << dir << " at " << turn.value << " degrees";
        }
    }
}

TEST(Walk, WithinThePlanesLetsItsFirstDirectionKeepASay)
{
    // A step at 40 degrees turns the course by only 6.4, and the next may swing 45 from that.
    const auto step_at = [](Degrees angle) { return turned(flat, flat.cross(drift_dir), angle) * 60; };
    const Point first = start + step_at(40_deg);
    for (const Degrees angle : {51_deg, 52_deg}) {
        const Point second = first + step_at(angle);
        HandMade event;
        const Cluster& cluster = event.add({{.points = {start, first, second}}});
        EXPECT_EQ(cluster.get_furthest_kvpoint(start, flat, 50, 0), angle == 51_deg ? second : first);
    }
}

TEST(Walk, CorrectsItsCourseByTheTrackBehindBeforeItLeaps)
{
    const Point beyond = start + steep * 600;
    HandMade event;
    const Cluster& cluster = event.add(chains({row_of(50, start, -steep * 5), {beyond}}));

    // The error is halved, and a leap this long may turn by 10 degrees.
    EXPECT_EQ(cluster.get_furthest_kvpoint(start, turned(steep, vertical_dir, 18_deg), 50, 12), beyond);
    EXPECT_EQ(cluster.get_furthest_kvpoint(start, turned(steep, vertical_dir, 22_deg), 50, 12), start);
}

TEST(EndAdjustment, MovesEndsOutToThoseMostWiresApartIfTheyAreNear)
{
    // The track falls, its points 20 mm apart. The last point continues it, but outside its range of x.
    std::vector<Point> points = row_of(60, start, -flat * 20.01);
    points.push_back(points.back() - flat * 20 + Vector(10.5, 0, 0));
    HandMade event;
    const Cluster& cluster = event.add(blob_per_point(points));

    using ends_t = std::pair<std::size_t, std::size_t>;
    const auto adjusted = [&](ends_t ends) {
        cluster.adjust_kvpoints_parallel(ends.first, ends.second);
        return ends;
    };
    EXPECT_EQ(adjusted({14, 45}), ends_t(0, 59));
    EXPECT_EQ(adjusted({15, 45}), ends_t(15, 59));
    EXPECT_EQ(adjusted({14, 44}), ends_t(0, 44));
    EXPECT_EQ(adjusted({50, 10}), ends_t(50, 10)) << "the start must be the upper end";
    EXPECT_THROW(adjusted({0, 61}), std::out_of_range);
}

TEST(EndAdjustment, TakesNoCandidatesFromThePlaneWithFewestWires)
{
    // An upright track stays on one collection wire, so only that plane has the point beside it as an
    // extreme.
    std::vector<Point> points = row_of(11, start, {0, -100, 0});
    points.push_back(points[1] + Vector(0, 0, 30));
    HandMade event;
    std::vector<BlobSketch> blobs = blob_per_point(points);
    blobs.back().point_wires = {
        {wire_under(start, 0) + 1, wire_under(start, 1) - 1, wire_under(start, 2) + 200}};

    std::size_t first = 1;
    std::size_t last = 9;
    event.add(blobs).adjust_kvpoints_parallel(first, last);
    EXPECT_EQ(std::pair(first, last), std::pair(0ul, 10ul));
}

} // namespace
