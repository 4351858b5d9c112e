#include "KorvexTest/Support.h"
#include "support/HandMade.h"

#include <random>

namespace Korvex::Test {

using namespace PointCloud::Facade;

TEST(Conversions, PointsFallOnTheirTickAndWireWhicheverWayTheFaceDrifts)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> coordinate(0, 1000);
    for (const int sign : {1, -1}) {
        const HandMadeOptions options{.drift_sign = sign, .params = {.face = 1}};
        const HandMade event(options);
        for (int trial = 0; trial < 50; ++trial) {
            const Point point{sign * coordinate(random), coordinate(random) - 500, coordinate(random)};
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

} // namespace Korvex::Test
