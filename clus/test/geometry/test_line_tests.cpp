#include "geometry/Bridging.h"
#include "geometry/BruteForce.h"
#include "index/SightCells.h"
#include "support/HandMade.h"
#include "support/Random.h"

#include <gtest/gtest.h>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

struct Case {
    Vector dir;
    int nsteps;
    std::array<int, nplanes> silent; ///< for how many of its first test points each plane sees nothing
    std::string refused_by; ///< the Plain test, and the oriented ones for Closest and Directional links
    std::optional<Vector> far_track{}; ///< the direction of the track at the far end, if not the line's own
};

std::string refusals(const Case& line)
{
    const Vector dir = line.dir.norm();
    const Point a{1000, 0, 5000};
    const Point b = a + dir * (10 * line.nsteps - 1);

    HandMadeOptions options;
    for (int step = 1; step <= line.nsteps; ++step) {
        for (const ActiveChannel& channel : channels_seeing({a + (b - a) * step / line.nsteps})) {
            if (step > line.silent[channel.plane]) options.channels.push_back(channel);
        }
    }
    HandMade event(options);
    const Cluster& cluster =
        event.add({{.points = points_along(a, a - dir * 100, 5)},
                   {.points = points_along(b, b + line.far_track.value_or(dir) * 100, 5)}});

    const BridgingRules oriented = orientation_aware_rules(cluster);
    return std::string(unsupported_line_test(event.grouping())(a, b) ? "P" : "") +
           (oriented.refuses_closest(a, b) ? "C" : "") + (oriented.refuses_directional(a, b) ? "D" : "");
}

void expect_refusals(const std::vector<Case>& cases)
{
    for (const Case& line : cases) {
        EXPECT_EQ(refusals(line), line.refused_by) << line.nsteps << " steps along " << line.dir
                                                   << ", silent " << testing::PrintToString(line.silent);
    }
}

/// A direction that one plane sees at an angle from the drift, and the others at more than 20 degrees.
Vector prolonged(int plane, Degrees angle = 0_deg)
{
    const double wire_angle = std::array{1.0472, -1.0472, 0.0}[plane];
    const Vector along_wires{0, std::cos(wire_angle), std::sin(wire_angle)};
    return drift_dir + along_wires * 0.7 + drift_dir.cross(along_wires) * std::tan(radians(angle));
}

TEST(LineTests, RefuseManyBadPointsOrMostOfAShortLine)
{
    const Vector oblique{1, 0, 1};
    expect_refusals({{oblique, 20, {7, 7, 7}, ""},
                     {oblique, 20, {8, 8, 0}, "PCD"},
                     {oblique, 20, {0, 8, 7}, "CD"},
                     {oblique, 2, {2, 2, 2}, ""},
                     {oblique, 4, {2, 2, 2}, ""},
                     {oblique, 4, {3, 3, 3}, "PCD"},
                     {oblique, 5, {3, 3, 3}, ""}});
}

TEST(LineTests, ExcuseThePlaneInWhichALineIsProlonged)
{
    expect_refusals({{prolonged(0), 20, {20, 7, 2}, ""},
                     {prolonged(0), 20, {0, 8, 2}, "C"},
                     {prolonged(0), 20, {0, 0, 3}, "C"},
                     {prolonged(0), 20, {20, 8, 0}, "PD"},
                     {prolonged(0, 12_deg), 20, {20, 0, 0}, ""},
                     {prolonged(0, 13_deg), 20, {20, 0, 0}, "CD"},
                     {prolonged(1), 20, {7, 20, 2}, ""},
                     {prolonged(1), 20, {10, 0, 0}, "C"},
                     {prolonged(2), 20, {5, 4, 20}, ""},
                     {prolonged(2), 20, {5, 5, 0}, "C"},
                     {prolonged(2), 4, {2, 1, 0}, "C"},
                     {prolonged(2, 7_deg), 20, {0, 0, 20}, ""},
                     {prolonged(2, 8_deg), 20, {0, 0, 20}, "D"},
                     {prolonged(2, 13_deg), 20, {0, 0, 20}, "CD"},
                     {drift_dir, 20, {20, 7, 7}, ""},
                     {drift_dir, 20, {0, 0, 8}, "C"},
                     {drift_dir, 20, {8, 8, 0}, "PCD"}});
}

TEST(LineTests, ExcuseAnInductionPlaneWhenLineAndTracksLieWithinThePlanes)
{
    const auto tilted = [](Degrees angle) { return Vector(std::tan(radians(angle)), 0.28, 0.96); };
    expect_refusals({{tilted(9_deg), 20, {20, 0, 0}, ""},
                     {tilted(9_deg), 20, {0, 0, 20}, "C"},
                     {tilted(9_deg), 20, {20, 0, 0}, "C", tilted(12_deg)},
                     {tilted(11_deg), 20, {20, 0, 0}, "CD", tilted(0_deg)}});
}

} // namespace

namespace {

BoundingBox box_of(const std::vector<Point>& points)
{
    BoundingBox box;
    for (const Point& point : points)
        box.extend(point);
    return box;
}

} // namespace

TEST(LineTests, RefuseEveryLineFromABoxBeyondItsReach)
{
    // Blobs of four points, half of them at two drift positions, so that the wires of many cross in
    // ghosts that a line could pass through.
    Dice dice(3);
    std::vector<std::vector<Point>> blobs;
    std::vector<Point> all;
    for (int blob = 0; blob < 40; ++blob) {
        const double x = dice.between(0, 1) == 0 ? dice.real(700, 2000) : 900 + 100 * dice.between(0, 1);
        const Point place{x, dice.real(-500, 500), dice.real(4500, 5500)};
        std::vector<Point>& points = blobs.emplace_back();
        for (int point = 0; point < 4; ++point)
            points.push_back(place + Vector(dice.real(-2, 2), dice.real(-2, 2), dice.real(-2, 2)));
        all.insert(all.end(), points.begin(), points.end());
    }
    const HandMade event({.channels = channels_seeing(all)});
    const refusal_reach_t reach_of = unsupported_line_reach(event.grouping());
    const line_test_t refuses = unsupported_line_test(event.grouping());

    int nreached = 0;
    for (const std::vector<Point>& blob : blobs) {
        const double reach = reach_of(box_of(blob));
        if (reach >= invalid_dist) continue;
        ++nreached;
        // Lines just beyond the reach, in all directions and towards every other blob.
        for (const std::vector<Point>& other : blobs) {
            if (&other == &blob) continue;
            const Point& a = blob[dice.between(0, 3)];
            const Vector towards = (other[0] - a).norm();
            for (const Vector& dir :
                 {towards, Vector(dice.real(-1, 1), dice.real(-1, 1), dice.real(-1, 1)).norm()}) {
                const Point b = a + dir * (reach + dice.real(0, 100));
                EXPECT_TRUE(refuses(a, b)) << a << " to " << b << ", reach " << reach;
                EXPECT_TRUE(refuses(b, a)) << b << " to " << a << ", reach " << reach;
            }
            if (distance(a, other[0]) >= reach) {
                EXPECT_TRUE(refuses(a, other[0]));
            }
        }
    }
    EXPECT_GT(nreached, 5);
}

TEST(LineTests, RefuseALineJustBeyondTheReachWhicheverEndTheBoxHolds)
{
    // Activity that trails from the blob for a few millimetres along the drift supports the first points of a
    // line from the blob, and the last points of a line towards it, which are tested one step nearer.
    const Point start{1000, 0, 5000};
    const std::vector<Point> blob{start, start + Vector(0.2, 0.1, 0.1), start + Vector(0.1, -0.1, 0.2),
                                  start + Vector(0.2, 0.2, 0)};
    std::vector<Point> lit = blob;
    for (double along = 0; along <= 12.5; along += 0.5)
        lit.push_back(start + Vector(along, 0, 0));
    const HandMade event({.channels = channels_seeing(lit)});
    const double reach = unsupported_line_reach(event.grouping())(box_of(blob));
    ASSERT_LT(reach, invalid_dist);
    const line_test_t refuses = unsupported_line_test(event.grouping());
    for (double length = reach; length < reach + 12; length += 0.25) {
        const Point far = start + Vector(length, 0, 0);
        EXPECT_TRUE(refuses(start, far)) << length;
        EXPECT_TRUE(refuses(far, start)) << length;
    }
}

TEST(LineTests, ReachOfALoneBlobIsShortAndADeadWireHasNone)
{
    const std::vector<Point> blob{{1000, 0, 5000}, {1002, 1, 5001}, {1001, -1, 4999}, {1000, 1, 5002}};
    const HandMade seen({.channels = channels_seeing(blob)});
    const double reach = unsupported_line_reach(seen.grouping())(box_of(blob));
    // The blob's own wires support a line for about 25 mm, and 8 points more must be bad.
    EXPECT_GT(reach, 70);
    EXPECT_LE(reach, 110);

    // A dead wire far along the wires but within reach of a line supports it there.
    const HandMade blind({.channels = channels_seeing(blob),
                          .dead_wires = {{.plane = 2, .wire = wire_under(blob[0] + Vector(0, 0, 150), 2)}}});
    EXPECT_EQ(unsupported_line_reach(blind.grouping())(box_of(blob)), invalid_dist);
}

namespace {

/// A place of a box, often on its faces or corners.
Point place_in(Dice& dice, const BoundingBox& box)
{
    Point place;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const int where = dice.between(0, 3);
        place[axis] = where == 0   ? box.low[axis]
                      : where == 1 ? box.high[axis]
                                   : dice.real(box.low[axis], box.high[axis]);
    }
    return place;
}

/// Blobs of four points, half of them at two drift positions, so that the wires of many cross in ghosts
/// that a line could pass through.
std::vector<std::vector<Point>> ghostly_blobs(Dice& dice)
{
    std::vector<std::vector<Point>> blobs;
    for (int blob = 0; blob < 40; ++blob) {
        const double x = dice.between(0, 1) == 0 ? dice.real(700, 2000) : 900 + 100 * dice.between(0, 1);
        const Point place{x, dice.real(-500, 500), dice.real(4500, 5500)};
        std::vector<Point>& points = blobs.emplace_back();
        for (int point = 0; point < 4; ++point)
            points.push_back(place + dice.offset(2));
    }
    return blobs;
}

std::vector<Point> all_of(const std::vector<std::vector<Point>>& blobs)
{
    std::vector<Point> all;
    for (const std::vector<Point>& blob : blobs)
        all.insert(all.end(), blob.begin(), blob.end());
    return all;
}

/// How many of `nlines` lines between places of two boxes the test accepts; none may be where every line
/// between the boxes is `said_refused`.
int accepted_lines(Dice& dice, const BoundingBox& from, const BoundingBox& to, int nlines,
                   const line_test_t& refuses, bool said_refused)
{
    int naccepted = 0;
    for (int line = 0; line < nlines; ++line) {
        const Point a = place_in(dice, from);
        const Point b = place_in(dice, to);
        const bool refused = refuses(a, b);
        naccepted += !refused;
        if (said_refused) {
            EXPECT_TRUE(refused) << a << " to " << b;
        }
    }
    return naccepted;
}

/// Without dead wires, with whole ones, and with one dead for part of the drift only.
HandMadeOptions blinded(const std::vector<Point>& all, int blind)
{
    HandMadeOptions options{.channels = channels_seeing(all)};
    if (blind == 1)
        options.dead_wires = {{.plane = 2, .wire = wire_under(all[0], 2)},
                              {.plane = 0, .wire = wire_under(all[4], 0)}};
    if (blind == 2)
        options.dead_wires = {{.plane = 1, .wire = wire_under(all[0], 1), .xbeg = 800, .xend = 1500}};
    return options;
}

} // namespace

TEST(LineTests, FindNoGoodPointInABoxWhereFewerThanTwoPlanesMaySeeAnything)
{
    Dice dice(23);
    for (const int blind : {0, 1, 2}) {
        const std::vector<Point> all = all_of(ghostly_blobs(dice));
        const HandMade event(blinded(all, blind));
        const Grouping& grouping = event.grouping();
        const auto sight = grouping.sight_cells(0, 6, 1);
        ASSERT_TRUE(sight);
        int nunseen = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            // Boxes around the blobs, and between them.
            const Point corner = all[dice.between(0, static_cast<int>(all.size()) - 1)] +
                                 dice.offset(trial % 2 == 0 ? 20 : 300);
            const BoundingBox box{corner,
                                  corner + Vector(dice.real(0, 12), dice.real(0, 12), dice.real(0, 12))};
            int seeing = 0;
            for (const int plane : all_planes) {
                const WireView& view = grouping.wire_views()[plane];
                const auto [low, high] = std::minmax({view.pitch_of(box.low), view.pitch_of(box.high),
                                                      view.pitch_of({0, box.low[1], box.high[2]}),
                                                      view.pitch_of({0, box.high[1], box.low[2]})});
                seeing += (*sight)[plane]->may_see(box.low[0], box.high[0], low, high);
            }
            if (seeing >= 2) continue;
            ++nunseen;
            for (int look = 0; look < 20; ++look) {
                const Point place = place_in(dice, box);
                ASSERT_FALSE(grouping.is_good_point(place, 0, 6, 1, 1))
                    << place << " in " << box.low << " to " << box.high << ", blind " << blind;
            }
        }
        EXPECT_GT(nunseen, 500);
    }
}

TEST(LineTests, RefuseEveryLineBetweenBoxesWhereItSaysItMust)
{
    Dice dice(29);
    for (const int blind : {0, 1, 2}) {
        SCOPED_TRACE(blind);
        const std::vector<std::vector<Point>> blobs = ghostly_blobs(dice);
        const HandMade event(blinded(all_of(blobs), blind));
        const refusal_between_t refused_between = unsupported_line_refusals(event.grouping()).between;
        ASSERT_TRUE(refused_between);
        const line_test_t refuses = unsupported_line_test(event.grouping());

        int ncertain = 0;
        int naccepted = 0;
        for (const std::vector<Point>& blob : blobs) {
            for (const std::vector<Point>& other : blobs) {
                // The blobs' own boxes, and boxes from a few millimetres to a few centimetres wide about
                // them.
                const BoundingBox from = box_of(blob);
                BoundingBox to = box_of(other);
                to.extend(other[0] + dice.offset(&other - &blobs[0] < 20 ? 3 : 30));
                const bool certain = refused_between(from, to);
                ncertain += certain;
                naccepted += accepted_lines(dice, from, to, 8, refuses, certain);
            }
        }
        EXPECT_GT(ncertain, 400);
        EXPECT_GT(naccepted, 100);
    }
}

namespace {

/// The blobs of `ghostly_blobs`, and a track that leaves the first of them in a random direction, with a
/// point every 3 mm up to `length`.
struct TrackFromABlob {
    std::vector<std::vector<Point>> blobs;
    Point start;
    Vector along;
    std::vector<Point> all; ///< the points of the blobs and of the track
};

TrackFromABlob track_from_a_blob(Dice& dice, double length)
{
    TrackFromABlob scene;
    scene.blobs = ghostly_blobs(dice);
    scene.all = all_of(scene.blobs);
    scene.start = scene.blobs[0][0];
    scene.along = Vector(dice.real(-1, 1), dice.real(-1, 1), dice.real(-1, 1)).norm();
    for (double along = 3; along <= length; along += 3)
        scene.all.push_back(scene.start + scene.along * along);
    return scene;
}

/// Whether boxes at least 340 mm apart are said refused, where then none of `nlines` lines between them may
/// be accepted; false for nearer boxes.
bool far_pair_said_refused(Dice& dice, const BoundingBox& from, const BoundingBox& to, int nlines,
                           const refusal_between_t& refused_between, const line_test_t& refuses)
{
    if (from.gap2(to) < 340.0 * 340.0) return false;
    const bool certain = refused_between(from, to);
    accepted_lines(dice, from, to, nlines, refuses, certain);
    return certain;
}

} // namespace

TEST(LineTests, RefuseEveryFarLineThatTheBadPlacesNearItsEndsCondemn)
{
    // Boxes 34 cm to 1.5 m apart in every direction, so that the bad places near each end tell most of the
    // pairs, between blobs and places without charge, with and without dead wires. A track leaves the first
    // blob: lines along it are accepted and those beside it are not, and boxes that it runs into span many
    // directions from the blob, of which only those along the track may be taken.
    Dice dice(41);
    for (const int blind : {0, 1, 2}) {
        SCOPED_TRACE(blind);
        const TrackFromABlob scene = track_from_a_blob(dice, 1497);
        const auto& [blobs, start, along_track, all] = scene;
        const HandMade event(blinded(all, blind));
        const refusal_between_t refused_between = unsupported_line_refusals(event.grouping()).between;
        const line_test_t refuses = unsupported_line_test(event.grouping());
        int ncertain = 0;
        int naccepted_along = 0;
        for (int trial = 0; trial < 1500; ++trial) {
            const std::vector<Point>& blob = blobs[dice.between(0, static_cast<int>(blobs.size()) - 1)];
            BoundingBox from = box_of(blob);
            BoundingBox to;
            if (trial % 3 == 0) {
                // A box about a place of the track, a few centimetres wide or so wide that its far corners
                // lie many cells of directions away from the track.
                from = box_of(blobs[0]);
                const double distance = dice.real(400, 1450);
                const Point on_track = start + along_track * distance;
                const double wide = std::array{30.0, distance - 340}[trial % 2];
                to = BoundingBox{
                    on_track - Vector(dice.real(0, wide), dice.real(0, wide), dice.real(0, wide)),
                    on_track + Vector(dice.real(0, wide), dice.real(0, wide), dice.real(0, wide))};
                if (from.gap2(to) < 340.0 * 340.0) continue;
                const bool along_refused = refuses(start, on_track);
                naccepted_along += !along_refused;
                if (refused_between(from, to)) {
                    EXPECT_TRUE(along_refused) << start << " to " << on_track;
                }
            } else {
                Vector away = dice.offset(1);
                away = away * (dice.real(345, 1500) / away.magnitude());
                const Point corner = (trial % 2 == 0 ? blob[0] : blobs[dice.between(0, 39)][0]) + away;
                const double wide = std::array{30.0, 300.0}[trial % 2];
                to = BoundingBox{corner,
                                 corner + Vector(dice.real(0, wide), dice.real(0, wide), dice.real(0, wide))};
            }
            ncertain += far_pair_said_refused(dice, from, to, 24, refused_between, refuses);
            if (HasFailure()) return;
        }
        EXPECT_GT(ncertain, 300);
        EXPECT_GT(naccepted_along, 200);
    }
}

TEST(LineTests, RefuseEveryFarLineToAGroupThatTheBadPlacesNearTheEndsCondemn)
{
    // Groups of a few small boxes, about places of a track that leaves the first blob, often near where it
    // stops, or in any direction from the blob, asked of together once the counts near the ends have paid for
    // a trial of pairs. Where a group is said refused, no line from the blob to any box of the group may be
    // accepted, nor the track itself: beyond its end all is bad, behind it all is good.
    Dice dice(47);
    for (const int blind : {0, 1, 2}) {
        SCOPED_TRACE(blind);
        const double track_length = dice.real(500, 1500);
        const TrackFromABlob scene = track_from_a_blob(dice, track_length);
        const auto& [blobs, start, along_track, all] = scene;
        const HandMade event(blinded(all, blind));
        const LineRefusals refusals = unsupported_line_refusals(event.grouping());
        const line_test_t refuses = unsupported_line_test(event.grouping());
        const BoundingBox from = box_of(blobs[0]);
        const auto far_from_start = [&](double distance) {
            Vector away = dice.offset(1);
            return start + away * (distance / away.magnitude());
        };

        int ntold_in_trial = 0;
        constexpr int trial_pairs = 4096;
        for (int pair = 0; pair < trial_pairs; ++pair) {
            const Point corner = far_from_start(dice.real(400, 1500));
            ntold_in_trial += refusals.between(from, BoundingBox{corner, corner + Vector(5, 5, 5)});
        }
        ASSERT_GE(2 * ntold_in_trial, trial_pairs) << "the trial must pay for groups to be asked";

        int nasked = 0;
        int ncertain = 0;
        int naccepted_along = 0;
        int nnear = 0;
        int naccepted_past_end = 0;
        int naccepted_back = 0;
        for (int trial = 0; trial < 900; ++trial) {
            // A third of the groups lie on the track, half of them near its end; a third a few centimetres
            // past its end, tight about the line along it, whose bad points are then about as many as the
            // counts near the ends need; the rest anywhere.
            const bool on_track = trial % 3 == 0;
            const bool past_end = trial % 3 == 1;
            const double distance = past_end                     ? track_length + dice.real(60, 100)
                                    : on_track && trial % 2 == 0 ? dice.real(track_length - 150, track_length)
                                                                 : dice.real(400, 1450);
            const bool along = on_track || past_end;
            const Point centre = along ? start + along_track * distance : far_from_start(distance);
            const double spread = past_end ? dice.real(0, 4) : dice.real(0, 150);
            std::vector<BoundingBox> members;
            for (int member = dice.between(2, 12); member > 0; --member) {
                const Point corner = centre + (along && member == 1 ? Vector() : dice.offset(spread));
                const double wide = past_end ? dice.real(0, 4) : dice.real(0, 30);
                members.push_back(
                    {corner - Vector(wide, wide, wide) / 2, corner + Vector(wide, wide, wide) / 2});
            }
            BoundingBox enclosing;
            std::vector<const BoundingBox*> to;
            for (const BoundingBox& member : members) {
                enclosing.extend(member);
                to.push_back(&member);
            }
            if (from.gap2(enclosing) < 340.0 * 340.0) {
                // Lines so short may have fewer or shorter steps than the counts near the ends stand for.
                EXPECT_FALSE(refusals.toward(from, enclosing, to))
                    << "a group " << std::sqrt(from.gap2(enclosing));
                ++nnear;
                continue;
            }
            // What a group keeps of one question must not answer a later one that needs more of it: the
            // group is asked again from another blob.
            const BoundingBox other = box_of(blobs[dice.between(1, static_cast<int>(blobs.size()) - 1)]);
            if (other.gap2(enclosing) >= 340.0 * 340.0) {
                const bool told_to_other = refusals.toward(other, enclosing, to);
                for (const BoundingBox& member : members)
                    accepted_lines(dice, other, member, 3, refuses, told_to_other);
            }
            const bool certain = refusals.toward(from, enclosing, to);
            ++nasked;
            ncertain += certain;
            for (const BoundingBox& member : members)
                accepted_lines(dice, from, member, 6, refuses, certain);
            if (along) {
                const bool along_refused = refuses(start, centre);
                (past_end ? naccepted_past_end : naccepted_along) += !along_refused;
                if (certain) {
                    EXPECT_TRUE(along_refused) << start << " to " << centre;
                }
            }
            if (past_end) {
                // Asked again from a place further along the track, in the same directions: the group may
                // keep only what holds for every one of its boxes.
                const Point back = start + along_track * dice.real(100, distance - 400);
                const bool told_back =
                    refusals.toward({back - Vector(2, 2, 2), back + Vector(2, 2, 2)}, enclosing, to);
                const bool back_refused = refuses(back, centre);
                naccepted_back += !back_refused;
                if (told_back) {
                    EXPECT_TRUE(back_refused) << back << " to " << centre;
                }
            }
            if (HasFailure()) return;
        }
        EXPECT_GT(ncertain, nasked / 4);
        EXPECT_GT(naccepted_along, 50);
        EXPECT_GT(naccepted_past_end, 20);
        EXPECT_GT(naccepted_back, 20);
        EXPECT_GT(nnear, 10);
    }
}

TEST(LineTests, RefuseNoFarLineAlongATrackThatLeavesOnABorderOfTheDirections)
{
    // Tracks leave blobs along directions that lie on the borders between the cells of directions, or
    // between the faces of the cube, or at random, among wires dead for part of the drift near the charge.
    // Lines along a track must be accepted, and the boxes that hold its ends must not be said refused,
    // whether they are the blob's own or reach a long way past the track's end.
    const std::array borders{Vector(1, 0, 0),
                             Vector(0, -1, 0),
                             Vector(1, 1, 0),
                             Vector(-1, 1, 1),
                             Vector(1, 0.5, 0.25),
                             Vector(-1, 0.75, -0.5),
                             Vector(0.5, -0.5, -1),
                             Vector(1, -0.25, 0.75),
                             Vector(0.999999, 1, 0),
                             Vector(1, 0.250001, 0),
                             Vector(1, 0.249999, -0.749999)};
    Dice dice(43);
    for (int event_no = 0; event_no < 12; ++event_no) {
        SCOPED_TRACE(event_no);
        const std::vector<std::vector<Point>> blobs = ghostly_blobs(dice);
        std::vector<Point> all = all_of(blobs);
        std::vector<Vector> tracks;
        for (std::size_t track = 0; track < 3; ++track) {
            const Vector random(dice.real(-1, 1), dice.real(-1, 1), dice.real(-1, 1));
            tracks.push_back(
                (track < 2 ? borders[dice.between(0, static_cast<int>(borders.size()) - 1)] : random).norm());
            for (int step = 1; step < 500; ++step)
                all.push_back(blobs[track][0] + tracks[track] * (3.0 * step));
        }
        HandMadeOptions options{.channels = channels_seeing(all)};
        for (int dead = 0; dead < event_no % 4; ++dead) {
            const Point& at = all[dice.between(0, static_cast<int>(all.size()) - 1)];
            const int plane = dice.between(0, 2);
            options.dead_wires.push_back({.plane = plane,
                                          .wire = wire_under(at + dice.offset(50), plane),
                                          .xbeg = at.x() - dice.real(0, 300),
                                          .xend = at.x() + dice.real(0, 300)});
        }
        const HandMade event(options);
        const refusal_between_t refused_between = unsupported_line_refusals(event.grouping()).between;
        const line_test_t refuses = unsupported_line_test(event.grouping());
        int ncertain = 0;
        for (int trial = 0; trial < 800; ++trial) {
            const std::vector<Point>& blob = blobs[dice.between(0, static_cast<int>(blobs.size()) - 1)];
            BoundingBox from = box_of(blob);
            BoundingBox to;
            if (trial % 3 == 0) {
                const int track = dice.between(0, 2);
                const Point start = blobs[track][0];
                const Point on_track = start + tracks[track] * dice.real(340, 1490);
                from = BoundingBox{start, start};
                if (trial % 2 == 1) from.extend(start + dice.offset(20));
                to = BoundingBox{on_track, on_track};
                to.extend(on_track + dice.offset(trial % 5 == 0 ? 600 : 30));
                if (from.gap2(to) >= 340.0 * 340.0 && refused_between(from, to)) {
                    EXPECT_TRUE(refuses(start, on_track)) << start << " to " << on_track;
                }
            } else {
                if (trial % 4 == 1) from.extend(blob[0] + dice.offset(60));
                Vector away = dice.offset(1);
                away = away * (dice.real(340, 1500) / away.magnitude());
                to = BoundingBox{blob[0] + away, blob[0] + away};
                to.extend(blob[0] + away + dice.offset(trial % 2 == 1 ? 300 : 5));
            }
            ncertain += far_pair_said_refused(dice, from, to, 30, refused_between, refuses);
            if (HasFailure()) return;
        }
        EXPECT_GT(ncertain, 150);
    }
}

TEST(LineTests, RefuseALineAsItsPointsTestedOneByOneWould)
{
    // The test looks at a line's points from the middle outwards, and only until the rest could not change
    // its verdict, which must be that of a count over every point.
    const auto refused_point_by_point = [](const Grouping& grouping, const Point& a, const Point& b) {
        const int num_steps = static_cast<int>((b - a).magnitude() / 10 + 1);
        const Vector stride = (b - a) / num_steps;
        int nbad = 0;
        for (int step = 1; step <= num_steps; ++step)
            nbad += !grouping.is_good_point(a + stride * step, 0, 6, 1, 1);
        return nbad > 7 || (nbad > 2 && nbad >= 0.75 * num_steps);
    };
    Dice dice(31);
    for (const int blind : {0, 1, 2}) {
        SCOPED_TRACE(blind);
        const std::vector<Point> all = all_of(ghostly_blobs(dice));
        const HandMade event(blinded(all, blind));
        const line_test_t refuses = unsupported_line_test(event.grouping());
        std::array<int, 2> verdicts{};
        for (int line = 0; line < 3000; ++line) {
            const auto near_a_blob = [&] {
                return all[dice.between(0, static_cast<int>(all.size()) - 1)] +
                       dice.offset(std::array{3.0, 20.0, 300.0}[line % 3]);
            };
            // Short lines by the blobs are often accepted, long ones between them seldom.
            const Point a = near_a_blob();
            const Point b = line % 2 == 0 ? a + dice.offset(40) : near_a_blob();
            const bool refused = refused_point_by_point(event.grouping(), a, b);
            ++verdicts[refused];
            ASSERT_EQ(refuses(a, b), refused) << a << " to " << b;
        }
        EXPECT_GT(verdicts[0], 150);
        EXPECT_GT(verdicts[1], 300);
    }
}

TEST(LineTests, TellNothingOfLinesBetweenBoxesWithoutAnAnode)
{
    const std::vector<Point> blob{{1000, 0, 5000}, {1002, 1, 5001}};
    const HandMade event({.channels = channels_seeing(blob), .with_anode = false});
    EXPECT_FALSE(event.grouping().sight_cells(0, 6, 1));
    const BoundingBox far{{1000, 0, 7000}, {1001, 1, 7001}};
    EXPECT_FALSE(unsupported_line_refusals(event.grouping()).between(box_of(blob), far));
}

TEST(LineTests, RefuseNoLineAlongTheDriftThatTheTestAccepts)
{
    // A line along the drift keeps to about one wire of each plane, so dead wires decide which of its points
    // are good: two planes have one dead wire before a run of bad points and another after it. The run is
    // one point short of what the test refuses, or just long enough, near an end of a long line, in the
    // middle of a short one, or across the middle of one of 32 points. The boxes about the ends, a few
    // millimetres to a few centimetres long, and up to a few wires wide, hold places that nothing sees, and
    // lines whose points lie on either side of the dead wires' ends and sides.
    Dice dice(37);
    int ncertain = 0;
    int naccepted = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int nsteps = std::array{4, 5, 9, 10, 11, 12, 31, 32, 33, 34, 41, 45}[dice.between(0, 11)];
        const double length = 10 * (nsteps - 1) + dice.real(0.5, 9.5);
        const Point start{1000, dice.real(-3, 3), 4500 + dice.real(-3, 3)};
        const Point end = start + Vector(length, 0, 0);
        // Just too few bad points for the test to refuse the line, or just enough.
        const int enough = std::min(8, std::max(3, static_cast<int>(std::ceil(0.75 * nsteps))));
        const int nbad = dice.between(enough - 1, enough);
        const int first_bad = dice.between(1, nsteps - nbad + 1);
        const auto x_of = [&](double step) { return start.x() + length * step / nsteps; };
        const int before = dice.between(-1, 1);
        const int after = before == 1 ? dice.between(-1, 0) : before + 1;
        HandMadeOptions options;
        for (const int plane : {0, 1}) {
            const int wire = wire_under(start, plane);
            options.dead_wires.push_back({plane, wire + before, x_of(0.5), x_of(first_bad - 0.5)});
            options.dead_wires.push_back(
                {plane, wire + after, x_of(first_bad + nbad - 0.5), x_of(nsteps + 0.5)});
        }
        const HandMade event(options);
        const refusal_between_t refused_between = unsupported_line_refusals(event.grouping()).between;
        ASSERT_TRUE(refused_between);
        const line_test_t refuses = unsupported_line_test(event.grouping());

        // Boxes long along the drift give lines of many counts of points, whose points lie far apart.
        const double along = std::array{4.0, 15.0, 50.0}[trial % 3];
        const double across = std::array{0.0, 0.0, 1.0, 3.0, 6.0}[trial % 5];
        const auto spread = [&] {
            return Vector(dice.real(0, along), dice.real(0, across), dice.real(0, across));
        };
        const BoundingBox from{start - spread(), start + spread()};
        const BoundingBox to{end - spread(), end + spread()};
        const bool certain = refused_between(from, to);
        ncertain += certain;
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << nsteps << " points, bad from "
                                        << first_bad << ", " << nbad);
        naccepted += accepted_lines(dice, from, to, 12, refuses, certain);
        if (HasFailure()) return;
    }
    EXPECT_GT(ncertain, 200);
    EXPECT_GT(naccepted, 5000);
}

TEST(LineTests, SeeADeadWireMarkedAfterTheFirstQuestion)
{
    const std::vector<Point> blob{{1000, 0, 5000}, {1002, 1, 5001}};
    const HandMade event({.channels = channels_seeing(blob)});
    const Grouping& grouping = event.grouping();
    const Point far{1500, 300, 6000};
    const auto collection_sees_far = [&] {
        const auto sight = grouping.sight_cells(0, 6, 1);
        const double pitch = grouping.wire_views()[2].pitch_of(far);
        return sight && (*sight)[2]->may_see(far.x(), far.x(), pitch, pitch);
    };
    EXPECT_FALSE(collection_sees_far());
    grouping.get_dead_winds(0, 2)[wire_under(far, 2)] = {1400, 1600};
    EXPECT_TRUE(collection_sees_far());
}

TEST(LineTests, KeepAnsweringFromTheBitmapsOfTheFirstQuestion)
{
    // Bitmaps made again for later questions leave those of a bridging under way as they were.
    const std::vector<Point> blob{{1000, 0, 5000}, {1002, 1, 5001}};
    const HandMade event({.channels = channels_seeing(blob)});
    const Grouping& grouping = event.grouping();
    const refusal_between_t between = unsupported_line_refusals(grouping).between;
    const BoundingBox far{{1000, 0, 7000}, {1001, 1, 7001}};
    const bool first = between(box_of(blob), far);
    grouping.get_dead_winds(0, 2)[wire_under(Point{1500, 300, 6000}, 2)] = {1400, 1600};
    ASSERT_TRUE(grouping.sight_cells(0, 6, 1));
    EXPECT_EQ(between(box_of(blob), far), first);
}

TEST(LineTests, RefuseALineWhosePointsLieBeyondAllThatThePlanesSee)
{
    const std::vector<Point> blob{{1000, 0, 5000}, {1002, 1, 5001}};
    const HandMade event({.channels = channels_seeing(blob)});
    const BoundingBox from{{1000, 0, 5000}, {1000.5, 0.5, 5000.5}};
    const BoundingBox to{{1000, 0, 5600}, {1000.5, 0.5, 5600.5}};
    EXPECT_TRUE(unsupported_line_test(event.grouping())({1000.2, 0.2, 5000.2}, {1000.2, 0.2, 5600.2}));
    EXPECT_TRUE(unsupported_line_refusals(event.grouping()).between(from, to));
}
