/*
 * Checks the conversions between drift time and x and between position and wire, first as free
 * functions with numbers worked out by hand, then through a grouping against reference helpers.
 * Faces drifting to either side are tried, since the sign of the drift turns the relation of time
 * and x around. The last test changes the angles between questions to show that what is kept for a
 * plane follows them.
 */
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"
#include "facade/Scans.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

TEST(Conversions, DriftRunsFromTheCollectionPlaneInTheFacesDirection)
{
    for (const int sign : {1, -1}) {
        Configuration cfg = anode_config(0, sign);
        // Moves the plane off zero, so that a conversion which forgot its position would be 25 mm
        // out. The time is 2,600,000 - 1,600,000 = 1,000,000 after the offset, which at 0.001101
        // makes a drift of 1101 mm.
        cfg["faces"][0]["x"] = 25;
        const IAnodeFace::pointer face = configure_anode("UniformAnode:shifted", cfg)->face(0);
        EXPECT_DOUBLE_EQ(time2drift(face, -1'600'000, 0.001101, 2'600'000), 25 + sign * 1101);
        EXPECT_DOUBLE_EQ(drift2time(face, -1'600'000, 0.001101, 25 + sign * 1101), 2'600'000);
    }
}

TEST(Conversions, APointOnAWireBoundaryGoesAwayFromZero)
{
    // At angle 0 only z counts, and the wire is z / 3 - 0.5 rounded with halves away from zero. So
    // 9 gives 2.5 and wire 3, while 0 gives -0.5 and wire -1.
    const std::pair<double, int> cases[] = {{7.5, 2}, {8.99, 2}, {9, 3}, {0.01, 0}, {0, -1}, {-3, -2}};
    for (const auto& [z, wire] : cases)
        EXPECT_EQ(point2wind({5, 7, 30 + z}, 0, 3, 30), wire) << z;
    // A wire number too large for an int stops at the largest int.
    EXPECT_EQ(point2wind({0, 0, 1e300}, 0, 3, 0), std::numeric_limits<int>::max());
}

TEST(Conversions, PointsFallOnTheirTickAndWireWhicheverWayTheFaceDrifts)
{
    Scan::Dice dice(1);
    for (const int sign : {1, -1}) {
        const HandMadeOptions options{.drift_sign = sign, .params = {.face = 1}};
        const HandMade event(options);
        for (int trial = 0; trial < 50; ++trial) {
            const Point point = Point(sign * 500, 0, 500.25) + dice.point(500);
            for (const int plane : all_planes) {
                const auto [tick, wire] = event.grouping().convert_3Dpoint_time_ch(point, 1, plane);
                EXPECT_EQ(tick, tick_at(point, options));
                EXPECT_EQ(wire, wire_under(point, plane, options));

                // Going back gives the middle of the tick and of the wire, so the point may be off
                // by half a tick of drift and half of the 3 mm pitch.
                const auto [x, pitch] = event.grouping().convert_time_ch_2Dpoint(tick, wire, 1, plane);
                EXPECT_NEAR(x, point.x(), 0.5505 / 2);
                EXPECT_NEAR(pitch, event.grouping().wire_views()[plane].pitch_of(point), 1.5);
            }
        }
    }
}

// The wire is looked up from what the first question about a plane found; it must stay that of the plane's
// angle, pitch and centre, on wire boundaries too, and follow new angles.
TEST(Conversions, AWireIsThatOfThePlanesAnglePitchAndCentreAfterNewAnglesToo)
{
    Scan::Dice dice(2);
    const HandMade event({.params = {.face = 1}});
    Grouping& grouping = event.grouping();
    // Reads the angles afresh at every call, so it is a reference that cannot lag behind
    // set_params.
    const auto wire_by_angle = [&](const Point& point, int plane) {
        const auto [u, v, w] = grouping.wire_angles();
        return point2wind(point, std::array{u, v, w}[plane], grouping.pitch_mags().at(1).at(plane),
                          grouping.proj_centers().at(1).at(plane));
    };
    // The first round leaves the angles as they are but asks about every plane, so that the second
    // has something from the old angles that must be replaced.
    for (const double turn : {0.0, 0.3}) {
        TPCParams params = grouping.get_params();
        params.angle_u += turn;
        params.angle_v -= turn;
        grouping.set_params(params);
        for (int trial = 0; trial < 200; ++trial) {
            // Half of them on a wire boundary of the collection plane, whose wires run along y.
            Point point = Point(500, 0, 500) + dice.point(500);
            // Whole pitches from the centre, 0 to 297 mm, lie exactly between two wires. There the
            // slightest difference in arithmetic would give the neighbouring wire.
            if (trial % 2 == 0) point[2] = grouping.proj_centers().at(1).at(2) + 3 * (trial / 2);
            for (const int plane : all_planes)
                EXPECT_EQ(std::get<1>(grouping.convert_3Dpoint_time_ch(point, 1, plane)),
                          wire_by_angle(point, plane))
                    << turn << ' ' << point << ' ' << plane;
        }
    }
}

} // namespace
