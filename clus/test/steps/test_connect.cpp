/*
 * Pins down which clusters clustering_connect1 joins, using small events made of straight pieces
 * placed along a frame's line. Most tests go through expect_outcomes or outcome_of, which make one
 * blob per point, run the step and spell the groups in letters. Letters follow the order in which
 * clusters are listed, and that order is itself an input to the step. Many cases come in pairs
 * that differ in one number and lie on either side of a limit, so a changed limit in the step
 * shows up as a changed outcome. The last tests build their events directly, because they need a
 * blob with many points or with none.
 */
#include "steps/Lettered.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace PointCloud::Facade;

namespace {

/// A piece centred over the frame's line, and turned sideways out of its direction.
Dots turned(const Frame& frame, double centre, double length, Degrees angle, double up = 0)
{
    // Half the length is split along and across the line, so the centre stays over it. For a
    // length of 100 at 15 degrees about 780, the ends are at 731.7 and 828.3 along, 12.9 to either
    // side.
    const double along = length / 2 * std::cos(radians(angle));
    const double side = length / 2 * std::sin(radians(angle));
    return polyline({frame(centre - along, up, -side), frame(centre + along, up, side)});
}

TEST(ConnectStep, JoinsPiecesOnTheRaysOfALongerOne)
{
    const Dots track = slant.line(0, 400);
    constexpr Frame drift{{1, 0, 0}};
    // Distances run from the point at 790 on the track's line. At 12 degrees the piece from 420 to
    // 440 starts near 1201 along and 87 to the side, far from the track's own ray but on the line
    // of the piece from -80 to 80.
    const auto askew = [](Degrees angle, double from, double to) {
        const auto at = [&](double dis) {
            return slant(790 + dis * std::cos(radians(angle)), 0, dis * std::sin(radians(angle)));
        };
        return polyline({at(from), at(to)});
    };
    // The track ends at 400. A piece 40 to the side is missed when it starts 50 past the end, but
    // hit when it starts 350 past it.
    expect_outcomes(
        clustering_connect1,
        {{"ahead", "AB", {slant.line(750, 880), track}},
         {"behind", "AB", {slant.line(-400, -270), track}},
         {"beside the ray", "A B", {track, slant.line(450, 580, 0, 40)}},
         {"as far beside, where the cone is wider", "AB", {track, slant.line(750, 880, 0, 40)}},
         {"beyond the ray", "A B", {track, slant.line(950, 1080)}},
         {"within the planes rays are long", "AB", {flat.line(0, 400), flat.line(1700, 1830)}},
         {"but not endless", "A B", {flat.line(0, 400), flat.line(1950, 2080)}},
         {"along the drift too", "AB", {drift.line(0, 400), drift.line(1700, 1830)}},
         {"turned a little", "AB", {track, turned(slant, 780, 100, 15_deg)}},
         {"turned too much", "A B", {track, turned(slant, 780, 100, 25_deg)}},
         {"a joined piece lays rays too", "ABC", {track, askew(12_deg, -80, 80), askew(12_deg, 420, 440)}},
         {"unless it is askew", "AB C", {track, askew(18_deg, -80, 80), askew(18_deg, 420, 440)}}});
}

TEST(ConnectStep, JoinsAPieceThatTwoClustersCoverAlikeToTheEarlierInTheTree)
{
    // A short piece lies on the line of a long track, and a shorter track points at it from the far side, 15
    // degrees off that line. The rays of both cover every point of the piece in every plane, and both run
    // close enough to its own direction, so only the order of the tree tells them apart. The two tracks are
    // too far off one line for the second pass to join them.
    const Dots track = slant.line(0, 400);
    const Dots piece = slant.line(450, 480);
    // The line pivots on 465, the middle of the piece. The shorter track thus begins about 629
    // along and 44 to the side, and is 280 long against the 400 of the other.
    const auto pointing_back = [](double from, double to) {
        const auto at = [](double dis) {
            return slant(465 + dis * std::cos(radians(15_deg)), 0, dis * std::sin(radians(15_deg)));
        };
        return polyline({at(from), at(to)});
    };
    const Dots other = pointing_back(170, 450);
    // The piece is C in both rows, so "AC B" twice means that it went to whichever track was
    // listed first.
    expect_outcomes(clustering_connect1, {{"the shorter track first", "AC B", {other, track, piece}},
                                          {"the longer track first", "AC B", {track, other, piece}}});
}

TEST(ConnectStep, IsMoreTolerantOverTheDeadWiresOfItsFace)
{
    // The second cluster starts 160 past the first and 57 above it, too far off to join while all
    // wires are alive. The wires under it are then dead in two planes, leaving the third to judge
    // by.
    const std::vector clusters{slant.line(0, 400), slant.line(560, 640, 57)};
    EXPECT_EQ(outcome_of(clustering_connect1, clusters), "A B");
    for (const int face : {0, 1}) {
        EXPECT_EQ(outcome_of(clustering_connect1, clusters,
                             {.dead_wires = wires_under(clusters[1], {0, 1}), .params = {.face = face}}),
                  "AB")
            << "face " << face;
    }
}

TEST(ConnectStep, JudgesPartlyCoveredPiecesByTheirAxes)
{
    const Dots track = slant.line(-100, 1000);
    // Climbs at 45 degrees above the flat track without leaving its drift position. A size of 120
    // is 170 mm long, about 113 points; 100 gives 141 mm and about 94.
    const auto oblique = [](double size) { return polyline({flat(200, 100), flat(200 + size, 100 + size)}); };
    // A turned piece crosses over the track's line at its centre, so the two axes pass each other
    // at just the height given last: 22 is close enough at 3 degrees and 28 is not, while at 8
    // degrees the limit lies between 10 and 14.
    expect_outcomes(clustering_connect1,
                    {{"axes pass closely", "AB", {track, turned(slant, 1500, 900, 3_deg, 22)}},
                     {"axes miss", "A B", {track, turned(slant, 1500, 900, 3_deg, 28)}},
                     {"bent, but axes meet", "AB", {track, turned(slant, 1500, 900, 8_deg, 10)}},
                     {"bent, and axes only pass", "A B", {track, turned(slant, 1500, 900, 8_deg, 14)}},
                     {"too long to be tested", "A B", {track, slant.line(1050, 2100)}},
                     {"in the same time slices", "AB", {flat.line(0, 600), oblique(120)}},
                     {"too few points for that", "A B", {flat.line(0, 600), oblique(100)}}});
}

TEST(ConnectStep, ExtendsJoinedTracksAlongTheirAxisInASecondPass)
{
    const Dots first = slant.line(0, 400);
    const Dots second = slant.line(450, 700);
    // Centred at 1700, so a piece of the usual 200 starts about 900 past the end of the second
    // track.
    const auto far = [](Degrees angle, double up, double length = 200) {
        return turned(slant, 1700, length, angle, up);
    };
    // The first two pieces must join before the third can be reached. The allowed height shrinks
    // as the angle grows: between 38 and 42 at 2.5 degrees, 23 and 27 at 4, 10 and 14 at 8. A
    // parallel piece gets no such allowance, and 23 is too much for it.
    expect_outcomes(clustering_connect1,
                    {{"in line", "ABC", {first, second, far(0_deg, 0)}},
                     {"an unbroken track has no second pass", "A B", {slant.line(0, 700), far(0_deg, 0)}},
                     {"too short", "AB C", {first, second, far(0_deg, 0, 20)}},
                     {"8 degrees, hit", "ABC", {first, second, far(8_deg, 10)}},
                     {"8 degrees, missed", "AB C", {first, second, far(8_deg, 14)}},
                     {"12 degrees", "AB C", {first, second, far(12_deg, 0)}},
                     {"4 degrees, hit", "ABC", {first, second, far(4_deg, 23)}},
                     {"4 degrees, missed", "AB C", {first, second, far(4_deg, 27)}},
                     {"2.5 degrees, hit", "ABC", {first, second, far(2.5_deg, 38)}},
                     {"2.5 degrees, missed", "AB C", {first, second, far(2.5_deg, 42)}},
                     {"2.5 degrees, but short", "AB C", {first, second, far(2.5_deg, 38, 130)}},
                     {"parallel, but offset", "AB C", {first, second, far(0_deg, 23)}}});
}

TEST(ConnectStep, FindsTheDirectionOfASingleLongBlob)
{
    const auto clusters_left = [](const Dots& track) {
        HandMade event;
        event.add(blob_per_point(track));
        // All the points go into one blob, so the direction has to come from points and not from
        // the places of several blobs.
        event.add({{.points = points_along(flat(500), flat(800), 5)}});
        clustering_connect1(event.grouping());
        return event.grouping().nchildren();
    };
    EXPECT_EQ(clusters_left(flat.line(0, 400)), 1u);
    // This track points at the middle of the blob, but at right angles to it, so the two stay
    // apart.
    EXPECT_EQ(clusters_left(polyline({flat(650, 0, 800), flat(650, 0, 1200)})), 2u);
}

TEST(ConnectStep, LeavesAClusterWithoutPointsAlone)
{
    // It is the longest, and its centre, the origin, lies on the line of the others.
    HandMade event;
    Cluster& blank = event.add({{.ticks = {{0, 2000}}}});
    const Vector dir{0.6, 0, 0.8};
    event.add(blob_per_point(polyline({dir * 1000, dir * 1400})));
    event.add(blob_per_point(polyline({dir * 1450, dir * 1700})));
    clustering_connect1(event.grouping());

    // Exactly two clusters remain: the tracks were joined with each other, and the blank one is
    // still the same object in first place.
    ASSERT_THAT(event.grouping().children(), testing::ElementsAre(&blank, testing::_));
    EXPECT_EQ(blank.nchildren(), 1u);
}

TEST(ConnectStep, PassesOverAnEventWithoutPoints)
{
    // Covers a grouping with no clusters at all and one whose only cluster has no points.
    for (const bool with_blank : {false, true}) {
        HandMade event;
        if (with_blank) event.add({{.ticks = {{0, 2000}}}});
        clustering_connect1(event.grouping());
        EXPECT_EQ(event.grouping().nchildren(), with_blank ? 1u : 0u);
    }
}

} // namespace
