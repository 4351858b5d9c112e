/*
 * Checks the parameters of a grouping and its questions about dead wires, charge and good points,
 * on events with a few channels and dead wires placed by hand. Many of them use round drift
 * numbers, so that ticks, times and millimetres can be worked out in the head, and several are
 * repeated for a face that drifts the other way. The last tests ask with an anode, face, plane or
 * array missing and look at the words of the error.
 */
#include "KorvexTest/Support.h"
#include "support/Components.h"
#include "support/HandMade.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

namespace {

using Runs = std::vector<std::pair<int, int>>;

/// A drift of 1 mm per microsecond from time 0, so that a tick is half a millimetre.
constexpr TPCParams round_numbers{.face = 1, .drift_speed = 0.001, .time_offset = 0};

TEST(Grouping, EachKeySetsItsOwnParameterAndLeavesTheRest)
{
    // A key, its field and its default.
#define PARAMETER(name, value)                                                                               \
    {                                                                                                        \
#name, [](const TPCParams& tp) -> double { return tp.name; }, value                                  \
    }
    // The macro takes key and field from one name, so they cannot drift apart in the table. Each
    // field is read as a double, which lets whole and fractional parameters share one type.
    const std::tuple<const char*, double (*)(const TPCParams&), double> parameters[] = {
        PARAMETER(face, 0),
        PARAMETER(pitch_u, 3),
        PARAMETER(pitch_v, 3),
        PARAMETER(pitch_w, 3),
        PARAMETER(angle_u, 1.0472),
        PARAMETER(angle_v, -1.0472),
        PARAMETER(angle_w, 0),
        PARAMETER(drift_speed, 0.001101),
        PARAMETER(tick, 500),
        PARAMETER(tick_drift, 0.5505),
        PARAMETER(time_offset, -1600000),
        PARAMETER(nticks_live_slice, 4),
        PARAMETER(FV_xmin, 10),
        PARAMETER(FV_xmax, 2550),
        PARAMETER(FV_ymin, -995),
        PARAMETER(FV_ymax, 1015),
        PARAMETER(FV_zmin, 150),
        PARAMETER(FV_zmax, 10220),
        PARAMETER(FV_xmin_margin, 20),
        PARAMETER(FV_xmax_margin, 20),
        PARAMETER(FV_ymin_margin, 25),
        PARAMETER(FV_ymax_margin, 25),
        PARAMETER(FV_zmin_margin, 30),
        PARAMETER(FV_zmax_margin, 30)};
#undef PARAMETER

    Grouping grouping;
    // Each default is checked just before its own key is set, so a key that also touched a later
    // field would be noticed here. The new values run from 100 to 123, and none of them is a
    // default.
    for (double fresh = 100; const auto& [key, field, default_value] : parameters) {
        EXPECT_EQ(field(grouping.get_params()), default_value) << key;
        Configuration cfg;
        cfg[key] = fresh++;
        grouping.set_params(cfg);
    }
    // With all keys set, a field overwritten by a later key would no longer have its own number.
    for (double fresh = 100; const auto& [key, field, default_value] : parameters)
        EXPECT_EQ(field(grouping.get_params()), fresh++) << key;
    // The wire views must follow the new angle too; the default of 0 would give a z of 0.
    EXPECT_DOUBLE_EQ(grouping.wire_views()[2].wire_dir().z(), std::sin(grouping.get_params().angle_w));
}

TEST(Grouping, RefusedParametersChangeNothing)
{
    Grouping grouping;
    for (const std::string key : {"tick", "nticks_live_slice"}) {
        // A valid pitch goes along with the refused zero. It must still be 3 afterwards, so the
        // parameters are taken over all together or not at all.
        Configuration cfg = json(R"({"pitch_u": 5})");
        cfg[key] = 0;
        EXPECT_THAT(error_from([&] { grouping.set_params(cfg); }), HasSubstr('"' + key + '"'));
        EXPECT_EQ(grouping.get_params().pitch_u, 3);
    }
}

TEST(Grouping, ADeadWireCountsWithinItsRangeAndTheGivenReach)
{
    // The later row of a wire replaces the earlier.
    const HandMade event({.dead_wires = {{2, 100, 0, 99}, {2, 100, 10, 20}}, .params = round_numbers});
    // Places the point in the middle of the wire: with a pitch of 3 mm, wire 100 has its middle at
    // z = 301.5.
    const auto blind = [&](double x, int wire, int reach, int plane = 2) {
        return event.grouping().get_closest_dead_chs({x, 0, 3 * wire + 1.5}, reach, 1, plane);
    };
    // Both ends of the range from 10 to 20 are dead. Just outside them the wire is live, although
    // the replaced row reached from 0 to 99.
    EXPECT_TRUE(blind(10, 100, 0) && blind(20, 100, 0));
    EXPECT_FALSE(blind(9.99, 100, 0) || blind(20.01, 100, 0));
    EXPECT_TRUE(blind(15, 98, 2) && blind(15, 102, 2));
    EXPECT_FALSE(blind(15, 97, 2) || blind(15, 103, 2));
    // Plane 1 has no dead wires, so even a reach of 1000 finds none there.
    EXPECT_FALSE(blind(15, 100, 1000, 1));
    EXPECT_TRUE(event.grouping().get_dead_winds(0, 2).empty());
}

TEST(Grouping, DeadWiresComeAsRunsAndTimesWhicheverWayTheFaceDrifts)
{
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        // Mirrors the range for a face that drifts to -x, keeping the lower x first. Each wire is
        // then dead at the same distances from the plane, and so at the same times, on both faces.
        const auto dead = [sign](int wire, double near, double far) {
            return sign > 0 ? DeadWire{1, wire, near, far} : DeadWire{1, wire, -far, -near};
        };
        const HandMade event({.dead_wires = {dead(5, 0, 10), dead(6, 12, 14), dead(7, 20, 30),
                                             dead(8, 21, 30), dead(9, 0, 99)},
                              .drift_sign = sign,
                              .params = round_numbers});
        const Grouping& grouping = event.grouping();
        // The window from 10,000 to 20,000 means 10 to 20 mm. Wires 5 and 7 only touch it at 10
        // and at 20 but count, wire 8 begins at 21 and does not, so the runs are 5 to 7 and 9
        // alone, with both ends included.
        EXPECT_EQ(grouping.get_overlap_dead_chs(10'000, 20'000, 5, 9, 1, 1, false), (Runs{{5, 7}, {9, 9}}));
        // A window smaller by one at each end loses the two wires that only touched it.
        EXPECT_EQ(grouping.get_overlap_dead_chs(10'001, 19'999, 5, 9, 1, 1, false), (Runs{{6, 6}, {9, 9}}));
        // With the last argument true the times do not matter: wires 7 and 8 are dead only outside
        // this window and are still listed.
        EXPECT_EQ(grouping.get_overlap_dead_chs(10'001, 19'999, 6, 8, 1, 1, true), (Runs{{6, 8}}));

        // The margin is taken off the time of the lower x, which is the later one on a face that drifts to
        // -x.
        EXPECT_THAT(grouping.get_all_dead_chs(1, 1, 12).at(6), Pair(12'000 - 12 * sign, 14'000 + 12 * sign));
    }
}

TEST(Grouping, ChargeIsAveragedOverNearbyChannelsAndLivePlanes)
{
    for (const int sign : {1, -1}) {
        const Point point{sign * 50.0, 0, 301.5}; // tick 100, and the middle of w wire 100
        HandMadeOptions options{.drift_sign = sign, .params = round_numbers};
        const int u = wire_under(point, 0);
        // Each row has plane, wire, tick, charge and its uncertainty. The huge charges of 900 lie
        // where they must not be counted, so that including one would spoil the average at once.
        options.channels = {{2, 100, 100, 10, 1}, {2, 101, 100, 20, 2},  {2, 102, 100, 900, 3},
                            {2, 100, 104, 60, 4}, {2, 100, 120, 900, 5}, {0, u, 100, 6, 6}};
        const HandMade event(options);
        const Grouping& grouping = event.grouping();
        EXPECT_EQ(grouping.get_num_points(1, 2), 5U);
        // Wire 101 is 3 mm away and tick 104 is 2 mm, so the average is (10 + 20 + 60) / 3 = 30.
        // Wire 102 lies on the edge of the radius at 6 mm and tick 120 at 10 mm, and neither
        // counts.
        EXPECT_EQ(grouping.get_ave_charge(point, 6, 1, 2), 30);
        // The v plane has no charge but is live, so it enters as a zero and the result is 12.
        EXPECT_EQ(grouping.get_ave_3d_charge(point, 6, 1), (6 + 0 + 30) / 3);
        // Ticks and wires are both taken with their last value included, and the keys are tick
        // first, then wire.
        EXPECT_THAT(grouping.get_overlap_good_ch_charge(100, 104, 100, 101, 1, 2),
                    ElementsAre(Pair(Pair(100, 100), Pair(10, 1)), Pair(Pair(100, 101), Pair(20, 2)),
                                Pair(Pair(104, 100), Pair(60, 4))));
        EXPECT_TRUE(grouping.get_overlap_good_ch_charge(0, 999, 0, 9999, 1, 1).empty());

        // Writes into the grouping's own dead wires, so each call adds to those before it and the
        // order of the checks below matters.
        const auto kill = [&](int plane, int wires_away) {
            grouping.get_dead_winds(1, plane)[wire_under(point, plane) + wires_away] = {-99, 99};
            return grouping.get_ave_3d_charge(point, 6, 1);
        };
        // Two wires away is too far for the plane to count as dead, so the zero of v still pulls
        // the average down to 12. One wire away takes v out, then w, and with u gone as well the
        // answer is 0 and not a division by zero.
        EXPECT_EQ(kill(1, 2), 12);
        EXPECT_EQ(kill(1, 1), (6 + 30) / 2);
        EXPECT_EQ(kill(2, -1), 6);
        EXPECT_EQ(kill(0, 0), 0);
    }
}

TEST(Grouping, APointIsGoodWhenEnoughPlanesSeeItOrAreBlind)
{
    struct Case {
        std::string_view planes; ///< for u, v and w: sees, is dead, both or neither
        std::array<int, 6> flags;
        int bad;
        int bad_weighted;
    };
    // The first three flags say which planes see the point, the last three which are dead, and a
    // plane that does both is flagged only as seeing. A plane with neither is bad. In the weighted
    // count a bad w plane counts twice: with only v seeing, u and w give 1 + 2 = 3.
    const Case cases[] = {
        {"sss", {1, 1, 1, 0, 0, 0}, 0, 0}, {"bdd", {1, 0, 0, 0, 1, 1}, 0, 0},
        {"sd-", {1, 0, 0, 0, 1, 0}, 1, 2}, {"d-s", {0, 0, 1, 1, 0, 0}, 1, 1},
        {"--b", {0, 0, 1, 0, 0, 0}, 2, 2}, {"-s-", {0, 1, 0, 0, 0, 0}, 2, 3},
    };
    const Point point{400, 70, 900};
    for (const auto& [planes, flags, bad, bad_weighted] : cases) {
        SCOPED_TRACE(planes);
        HandMadeOptions options;
        for (const ActiveChannel& channel : channels_seeing({point})) {
            const char state = planes[channel.plane];
            if (state == 's' || state == 'b') options.channels.push_back(channel);
            // The dead wire is put beside the one with the charge, so it is found only through the
            // reach of 1.
            if (state == 'd' || state == 'b') options.dead_wires.push_back({channel.plane, channel.wire + 1});
        }
        const HandMade event(options);
        const Grouping& grouping = event.grouping();
        EXPECT_EQ(grouping.test_good_point(point, 0, 6, 1), flags);
        // The number of bad planes is tried as the limit and then one less, which shows that it is
        // the exact border.
        EXPECT_TRUE(grouping.is_good_point(point, 0, 6, 1, bad));
        EXPECT_FALSE(grouping.is_good_point(point, 0, 6, 1, bad - 1));
        EXPECT_TRUE(grouping.is_good_point_kv(point, 0, 6, 1, bad_weighted));
        EXPECT_FALSE(grouping.is_good_point_kv(point, 0, 6, 1, bad_weighted - 1));
    }
}

TEST(Grouping, QueriesNameAMissingAnodeFaceOrPlane)
{
    using Query = void (*)(const Grouping&, int face, int plane);
    // Each query hands on the face and plane it is given, so one table serves for all three kinds
    // of mistake. The spelling of the message differs between the queries and is held to here.
    const std::pair<Query, const char*> queries[] = {
        {[](const Grouping& g, int f, int p) { g.convert_3Dpoint_time_ch({}, f, p); }, "Anode is null"},
        {[](const Grouping& g, int f, int p) { g.convert_time_ch_2Dpoint(40, 10, f, p); }, "Anode is null"},
        {[](const Grouping& g, int f, int p) { g.get_closest_dead_chs({}, 1, f, p); }, "Anode is null"},
        {[](const Grouping& g, int f, int p) { g.get_overlap_dead_chs(0, 1, 0, 1, f, p, true); },
         "anode is null"},
        {[](const Grouping& g, int f, int p) { g.get_all_dead_chs(f, p, 0); }, "anode is null"},
    };
    const HandMade whole;
    // The channels around the origin serve the last check: every plane sees that point, so no bad
    // plane has to be allowed and no dead wire looked up.
    const HandMade bare({.channels = channels_seeing({Point()}), .with_anode = false});
    for (const auto& [query, without_anode] : queries) {
        EXPECT_EQ(error_from([&] { query(bare.grouping(), 0, 0); }), without_anode);
        EXPECT_EQ(error_from([&] { query(whole.grouping(), 1, 0); }), "anode 0 has no face 1");
        EXPECT_EQ(error_from([&] { query(whole.grouping(), 0, 3); }), "invalid plane index 3");
    }
    // A negative plane must be refused like one that is too high.
    EXPECT_EQ(error_from([&] { whole.grouping().get_ave_charge({}, 6, 0, -1); }), "invalid plane index -1");
    EXPECT_EQ(error_from([&] { bare.grouping().proj_centers(); }), "anode is null");

    // The anode is needed only to look for dead wires.
    EXPECT_TRUE(bare.grouping().is_good_point({}, 0, 6, 1, 0));
}

TEST(Grouping, AMissingArrayOfARootCloudIsNamed)
{
    // Making the facade is enough to raise this error, because the dead wires are read at that
    // moment.
    Tree::node_t dead{
        Tree::Points({{"dead_winds_f1p2", Dataset{{"xbeg", Array{0.0}}, {"xend", Array{1.0}}}}})};
    EXPECT_THAT(error_from([&] { dead.value.facade<Grouping>(); }), HasSubstr("\"wind\""));

    // The name of the cloud carries face and plane, so the question has to be about face 0 and
    // plane 0 to reach it.
    Tree::node_t live{Tree::Points({{"ctpc_f0p0", Dataset{{"x", Array{0.0}}, {"y", Array{0.0}}}}})};
    EXPECT_THAT(error_from([&] { live.value.facade<Grouping>()->get_ave_charge({}, 6, 0, 0); }),
                HasSubstr("\"charge\""));
}

} // namespace
