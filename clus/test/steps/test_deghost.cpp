/*
 * Runs the deghosting step on small hand-made events and compares which clusters are joined, kept
 * or removed. Clusters are lettered in the order they are listed: letters written together were
 * joined, and a letter that is missing was removed. The shapes come from lines placed along, above
 * or beside a long track, or shifted along the wires of one plane so that only that view is
 * covered. Many cases come in pairs that sit just on either side of a limit.
 */
#include "steps/Lettered.h"

using namespace Korvex;
using namespace Korvex::Test;

namespace {

step_t deghost(double length_cut = 0)
{
    return [=](Grouping& grouping) { PointCloud::Facade::clustering_deghost(grouping, false, length_cut); };
}

/// A track within the wire planes covers, in every view, whatever lies above its middle.
const Dots cover = flat.line(0, 1000);

Dots above(double up, double side = 0, double length = 100)
{
    return flat.line(500 - length / 2, 500 + length / 2, up, side);
}

/// The points moved along the wires of a plane, which thus sees no change.
Dots along_wires(Dots dots, int plane, double shift)
{
    // The shift has no x component and follows the wire angle of the chosen plane. That plane
    // still sees the dots on the same wires, while the other two see them elsewhere.
    const TPCParams params;
    const double angle = std::array{params.angle_u, params.angle_v, params.angle_w}.at(plane);
    for (Point& dot : dots)
        dot += Vector{0, std::cos(angle), std::sin(angle)} * shift;
    return dots;
}

TEST(DeghostStep, JoinsACoveredClusterIfNearAndRemovesItIfFar)
{
    const Capture empty_cluster_warning(std::cerr);
    // The limit for joining lies between 195 and 205 above the cover, and the band beside it ends
    // between 23 and 25. In the fifth case C is only 3 from B but 26 from the cover, so it would
    // be joined if B had gained a band of its own.
    expect_outcomes(deghost(),
                    {{"near", "AB", {above(195), cover}},
                     {"far", "B", {above(205), cover}},
                     {"on the skeleton's band", "AB", {cover, above(100, 23)}},
                     {"off the band", "A B", {cover, above(100, 25)}},
                     {"a joined one covers nothing", "AB C", {cover, above(100, 23), above(100, 26, 90)}},
                     {"without points", "A", {cover, {}}}});
}

TEST(DeghostStep, GivesOnlyLongClustersAndTheFirstABand)
{
    // Takes the place of the first cluster, far to the side, so that the next one has to earn its
    // band by length. The limit lies between 280 and 320. Without a band, a neighbour is joined at
    // 3.5 but not at 4.5.
    const Dots elsewhere = flat.line(0, 1000, 0, 500);
    const auto beside = [](double side) { return above(0, side, 50); };
    expect_outcomes(deghost(), {{"the first", "AB", {above(0, 0, 280), beside(15)}},
                                {"long", "A BC", {elsewhere, above(0, 0, 320), beside(15)}},
                                {"short", "A B C", {elsewhere, above(0, 0, 280), beside(4.5)}},
                                {"short, but hit", "A BC", {elsewhere, above(0, 0, 280), beside(3.5)}}});
}

TEST(DeghostStep, SparesClustersOfTheLengthCut)
{
    EXPECT_EQ(outcome_of(deghost(300), {cover, above(100, 0, 350)}), "A B");
    EXPECT_EQ(outcome_of(deghost(400), {cover, above(100, 0, 350)}), "AB");
}

TEST(DeghostStep, RemovesWhatDifferentClustersOrDeadWiresExplain)
{
    const Dots ghost = slant.line(150, 250);
    // Each of the three covers the ghost in one view only, as it is moved along the wires of that
    // plane alone.
    const Dots in_u = along_wires(slant.line(0, 400), 0, 100);
    const Dots in_v = along_wires(slant.line(0, 400), 1, -180);
    const Dots in_w = along_wires(slant.line(0, 400), 2, 400);
    expect_outcomes(deghost(), {{"one cluster in each view", "B C D", {ghost, in_u, in_v, in_w}},
                                {"seen alone in one view", "A B C", {ghost, in_u, in_v}}});

    // Dead wires under the ghost in plane 2 stand in for the missing third cover, so the ghost A
    // goes even though only two views are explained. Both faces must find those wires.
    for (const int face : {0, 1}) {
        EXPECT_EQ(outcome_of(deghost(), {ghost, in_u, in_v},
                             {.dead_wires = wires_under(ghost, {2}), .params = {.face = face}}),
                  "B C")
            << "face " << face;
    }
}

TEST(DeghostStep, JoinsOnlyIfTheThirdPlaneAgreesOrIsBlind)
{
    const Dots upright = polyline({flat(0, -400), flat(0, 400)});
    const Dots ghost = polyline({flat(150, -50), flat(150, 50)});
    const Dots on_its_w_wire = polyline({flat(150, 700), flat(150, 1000)});
    // Plane 2 decides here. With its wires dead under the ghost, the ghost is joined to the
    // upright track. With live wires and C further up at the same place along, it is removed
    // instead.
    EXPECT_EQ(outcome_of(deghost(), {upright, ghost}, {.dead_wires = wires_under(ghost, {2})}), "AB");
    EXPECT_EQ(outcome_of(deghost(), {upright, ghost, on_its_w_wire}), "A C");
}

TEST(DeghostStep, WeighsTheActivityThatAClusterHasOfItsOwn)
{
    const Dots track = slant.line(0, 1000);
    const auto on_track = [](double length) { return slant.line(300, 300 + length, 5); };
    const auto own = [](double length) { return slant.line(600, 600 + length, 0, 80); };
    const Dots hidden_in_u = along_wires(slant.line(600, 630), 0, 150);
    // The percentage is the cluster's own stretch over its whole: 20 of 279 + 20 is about 7 %. A
    // cluster of 190 + 25 may have 12 % of its own where one of 240 + 32 may not. The order of the
    // points counts too, since the same two pieces listed the other way round keep the cluster
    // apart.
    expect_outcomes(
        deghost(),
        {{"4 %", "AB", {track, one_cluster({on_track(288), own(10)})}},
         {"7 %", "A B", {track, one_cluster({on_track(279), own(20)})}},
         {"10 %, but none in one view", "AB", {track, one_cluster({on_track(270), hidden_in_u})}},
         {"12 % of a short one", "AB", {track, one_cluster({on_track(190), own(25)})}},
         {"12 % of a longer one", "A B", {track, one_cluster({on_track(240), own(32)})}},
         {"a short one that starts on its own", "A B", {track, one_cluster({own(25), on_track(190)})}},
         {"a short one far from its cover",
          "A",
          {cover, one_cluster({above(210, 0, 190), above(210, 80, 25)})}}});
}

} // namespace
