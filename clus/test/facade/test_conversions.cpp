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
        cfg["faces"][0]["x"] = 25;
        const IAnodeFace::pointer face = configure_anode("UniformAnode:shifted", cfg)->face(0);
        EXPECT_DOUBLE_EQ(time2drift(face, -1'600'000, 0.001101, 2'600'000), 25 + sign * 1101);
        EXPECT_DOUBLE_EQ(drift2time(face, -1'600'000, 0.001101, 25 + sign * 1101), 2'600'000);
    }
}

TEST(Conversions, APointOnAWireBoundaryGoesAwayFromZero)
{
    const std::pair<double, int> cases[] = {{7.5, 2}, {8.99, 2}, {9, 3}, {0.01, 0}, {0, -1}, {-3, -2}};
    for (const auto& [z, wire] : cases)
        EXPECT_EQ(point2wind({5, 7, 30 + z}, 0, 3, 30), wire) << z;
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

                const auto [x, pitch] = event.grouping().convert_time_ch_2Dpoint(tick, wire, 1, plane);
                EXPECT_NEAR(x, point.x(), 0.5505 / 2);
                EXPECT_NEAR(pitch, event.grouping().wire_views()[plane].pitch_of(point), 1.5);
            }
        }
    }
}

} // namespace
