// The steps that join the pieces of a broken track. Each row of a table is a track that a step joins, and the
// one change to it that makes the step leave it alone. Lengths are in millimetres and angles in degrees.

#include "KorvexClus/ClusteringSteps.h"

#include "KorvexTest/Support.h"
#include "support/HandMade.h"

#include <functional>

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

/// A track in two straight pieces.
///
/// The gap is square to the u wires at azimuth -60 and to the v wires at 60. It runs along the drift in the u
/// view at azimuth 30, in the v view at -30 and in the w view at 90. By default it is special in no way.
struct Broken {
    double tilt = 30;   ///< of the gap, out of the wire planes
    double azimuth = 5; ///< of the gap, from z towards y
    double gap = 100;
    double length_1 = 500;
    double length_2 = 500;
    double turn_1 = 0; ///< from the gap's direction; equal turns make parallel pieces
    double turn_2 = 0;
    double roll = 0;       ///< which way they turn: 0 is within the wire planes, 90 towards the drift
    double twist = 0;      ///< more roll, for the second piece alone
    double overhang_1 = 0; ///< how far a piece goes on beyond the gap
    double overhang_2 = 0;

    // Turns the gap's direction by `turn` towards a vector at right angles to it, which
    // `turn_roll` selects. With tilt 0 and azimuth 5, a turn of 10 gives azimuth 15 at roll 0 and
    // a tilt of 10 at roll 90. The vectors blended are square to each other and of unit length, so
    // the result has unit length and distances along it stay in millimetres.
    Vector direction(double turn = 0, double turn_roll = 0) const
    {
        const auto blend = [](const Vector& a, const Vector& b, double angle) {
            return a * std::cos(radians({angle})) + b * std::sin(radians({angle}));
        };
        const Vector flat = blend(beam_dir, vertical_dir, azimuth);
        const Vector aside = blend(beam_dir, vertical_dir, azimuth + 90);
        const Vector towards = blend(aside, blend(flat, drift_dir, tilt + 90), turn_roll);
        return blend(blend(flat, drift_dir, tilt), towards, turn);
    }
};

// The x of 1500 ties in with the dead slabs below, which are placed around it.
const Point gap_start{1500, 0, 5000};

/// Adds the stretch from `begin` to `end` of a line, with a point every 2 mm and five of them in a blob.
Cluster& add_piece(HandMade& event, const Point& origin, const Vector& dir, double begin, double end)
{
    std::vector<BlobSketch> blobs;
    for (const Point& point : points_along(origin + dir * begin, origin + dir * end, 2.000001)) {
        // A new blob has to be started before the reference is taken, as growing the vector may
        // move its elements.
        if (blobs.empty() || blobs.back().points.size() == 5) blobs.emplace_back();
        BlobSketch& blob = blobs.back();
        blob.points.push_back(point);
        // The points lie on a line, so the first and the latest one bound the ticks whichever way
        // it runs. The braces choose the overload of minmax that returns values; with two plain
        // temporaries it would return references that dangle.
        const auto [early, late] = std::minmax({tick_at(blob.points.front()), tick_at(point)});
        // The extra 4 keeps the range from being empty when all points share a tick.
        blob.ticks = {early, late + 4};
    }
    return event.add(blobs);
}

std::pair<Cluster&, Cluster&> add_pieces(HandMade& event, const Broken& track)
{
    // The first piece runs backwards from the start of the gap and the second forwards from its
    // end, so an overhang, as a negative begin, reaches past the contact. Braces are evaluated
    // from left to right, which makes the first piece the first child; clusters_after relies on
    // that.
    return {add_piece(event, gap_start, -track.direction(track.turn_1, track.roll), -track.overhang_1,
                      track.length_1),
            add_piece(event, gap_start + track.direction() * track.gap,
                      track.direction(track.turn_2, track.roll + track.twist), -track.overhang_2,
                      track.length_2)};
}

using step_t = std::function<void(Grouping&, cluster_set_t&)>;

/// Runs a step with the first cluster known to be at a dead region.
std::size_t clusters_after(const step_t& step, const HandMade& event)
{
    cluster_set_t at_dead_regions;
    // There must be at least one cluster. The membership matters to mode 4 of the extending step,
    // where a cluster outside the set does not look for partners.
    at_dead_regions.insert(event.grouping().children().front());
    step(event.grouping(), at_dead_regions);
    return event.grouping().nchildren();
}

bool joins(const step_t& step, const Broken& track)
{
    HandMade event;
    add_pieces(event, track);
    return clusters_after(step, event) == 1;
}

// A track that must be joined, and the one field with the value that must keep its pieces apart.
// The two values enclose the limit of the rule: gaps of 595 and 605 place a reach between them.
struct Twins {
    const char* rule;
    Broken joined;
    double Broken::*changed;
    double value;
};

constexpr auto gap_tilt = &Broken::tilt;
constexpr auto azimuth = &Broken::azimuth;
constexpr auto gap = &Broken::gap;
constexpr auto length_1 = &Broken::length_1;
constexpr auto length_2 = &Broken::length_2;
constexpr auto turn_1 = &Broken::turn_1;
constexpr auto turn_2 = &Broken::turn_2;
constexpr auto twist = &Broken::twist;
constexpr auto overhang_1 = &Broken::overhang_1;
constexpr auto overhang_2 = &Broken::overhang_2;

void expect_told_apart(const step_t& step, const std::vector<Twins>& table)
{
    for (const Twins& twins : table) {
        Broken apart = twins.joined;
        // The change goes into a copy, as the unchanged track is needed for the other half of the
        // check.
        apart.*twins.changed = twins.value;
        EXPECT_TRUE(joins(step, twins.joined)) << twins.rule;
        EXPECT_FALSE(joins(step, apart)) << twins.rule;
    }
}

/// A dead region on all wires, between two x positions.
BlobSketch dead_slab(double from, double to)
{
    // With every wire covered in all three planes, the x range alone decides which clusters the
    // region meets.
    constexpr IndexRange all{-10000, 10000};
    return {.ticks = IndexRange{tick_at({from, 0, 0}), tick_at({to, 0, 0})}, .wires = {{all, all, all}}};
}

step_t live_dead(const std::vector<BlobSketch>& regions)
{
    // The regions are captured by value, so the step can outlive the vector it was made from. The
    // dead grouping is built afresh in each call and lasts until the step returns.
    return [=](Grouping& live, cluster_set_t& set) {
        HandMade dead;
        for (const BlobSketch& region : regions)
            dead.add({region});
        clustering_live_dead(live, dead.grouping(), set, 2);
    };
}

step_t extend(int mode, double length_cut, int num_try = 0, int num_dead_try = 3)
{
    // Captures by value, as the arguments are gone by the time the step runs.
    return [=](Grouping& live, cluster_set_t& set) {
        clustering_extend(live, set, mode, length_cut, num_try, 30, num_dead_try);
    };
}

step_t regular(bool with_probes)
{
    // The row "prolonged, reach" encloses the 450 with gaps of 445 and 455.
    return [=](Grouping& live, cluster_set_t& set) { clustering_regular(live, set, 450, with_probes); };
}

void parallel_prolong(Grouping& live, cluster_set_t& set)
{
    // The row "reach" encloses the 350 with gaps of 345 and 355.
    clustering_parallel_prolong(live, set, 350);
}

void close_step(Grouping& live, cluster_set_t& set)
{
    // The row "both short" encloses the 10 with gaps of 9 and 11.
    clustering_close(live, set, 10);
}

TEST(LiveDead, JoinsPiecesThatContinueEachOther)
{
    // The bend between the pieces is turn_2 less turn_1. In "within 30 mm" the turns of -27 and 27
    // make 54 degrees, though neither piece is more than 27 off the gap. In "in two views" the
    // bend goes from 18 to 25. Where a stub of 40 is turned by 80 degrees, its own direction does
    // not count, and a length of 70 ends that.
    const std::vector<Twins> table{
        {"reach", {.gap = 595}, gap, 605},
        {"flat and near", {.tilt = 3, .gap = 95, .turn_2 = 85}, gap, 105},
        {"flat and near, tilt", {.tilt = 3, .gap = 95, .turn_2 = 85}, gap_tilt, 7},
        {"parallel, in three views", {.tilt = 0, .azimuth = -10, .gap = 300, .turn_2 = 30}, turn_2, 50},
        {"in two views", {.gap = 300, .turn_1 = -9, .turn_2 = 9}, turn_2, 16},
        {"a stub is aimed at", {.gap = 400, .length_2 = 40, .turn_2 = 80}, length_2, 70},
        {"the longer one aims", {.gap = 400, .length_1 = 40, .turn_1 = 80}, turn_2, 10},
        {"within 30 mm", {.gap = 28, .turn_1 = -27, .turn_2 = 27}, gap, 32},
        {"within 30 mm, parallel", {.tilt = 6.3, .gap = 28, .turn_1 = -50, .turn_2 = 50}, gap_tilt, 9},
        {"within 50 mm", {.gap = 48, .turn_1 = -20, .turn_2 = 20}, gap, 52},
        {"within 50 mm, one short", {.gap = 48, .length_2 = 100, .turn_1 = -27, .turn_2 = 27}, length_2, 130},
        {"within 150 mm", {.gap = 148, .turn_2 = 27}, gap, 152},
        {"within 150 mm, one short", {.gap = 148, .length_2 = 100, .turn_2 = 37}, turn_2, 43},
        {"both short", {.gap = 148, .length_1 = 100, .length_2 = 90, .turn_2 = 18}, turn_2, 22},
        {"beyond", {.gap = 300, .turn_2 = -13.5, .roll = 90}, turn_2, -16.5},
    };
    // One slab from 0 to 3000 meets both pieces in every row, so the geometry of the pair alone
    // decides.
    expect_told_apart(live_dead({dead_slab(0, 3000)}), table);
}

TEST(LiveDead, RemembersClustersThatShareADeadRegion)
{
    const auto members = [](const std::vector<BlobSketch>& regions) {
        HandMade event;
        // A turn of 60 keeps the pieces from being joined, so both are still there to be counted
        // in the set.
        add_pieces(event, {.turn_2 = 60}); // x up to 1500, and from 1550
        cluster_set_t set;
        live_dead(regions)(event.grouping(), set);
        EXPECT_EQ(event.grouping().nchildren(), 2);
        return set.size();
    };
    const Capture warnings(std::cerr);
    // One slab meets both pieces and both are remembered. Two slabs that meet at 1520 touch one
    // piece each, and sharing takes the same region.
    EXPECT_EQ(members({dead_slab(1490, 1560)}), 2);
    EXPECT_EQ(members({dead_slab(1490, 1520), dead_slab(1520, 1560)}), 0);
    EXPECT_EQ(warnings.text(), "");

    // This slab lies inside the gap and touches neither piece. Even the default track, which is in
    // line, then stays broken, and the warning tells why.
    EXPECT_FALSE(joins(live_dead({dead_slab(1510, 1540)}), {}));
    EXPECT_EQ(warnings.text(),
              "WARNING: clustering_live: empty dead live cluster mapping, ndead=1 nlive=2\n");
}

TEST(Extend, AlongTheDrift)
{
    // The tilts of 60 and -60 make the same steep track climb or fall in x, which tries both ends
    // of the drift. At tilt -60, going from azimuth -30 to -45 takes the gap from along the drift
    // in the v view to about 8.5 degrees off it. In "off the line" the pieces are parallel, and
    // the gap sets them apart sideways: 310 sin 10 is 54 mm and 380 sin 10 is 66 mm.
    const std::vector<Twins> table{
        {"reach", {.tilt = 60, .azimuth = 30, .gap = 595, .length_2 = 150}, gap, 605},
        {"the earliest end", {.tilt = -60, .azimuth = -30, .length_2 = 150}, azimuth, -45},
        {"long enough", {.tilt = 60, .azimuth = 90, .length_1 = 210, .length_2 = 150}, length_1, 180},
        {"direction", {.tilt = 60, .azimuth = 30, .length_2 = 150, .turn_2 = 4}, turn_2, 6.5},
        {"a stub", {.tilt = 60, .azimuth = 30, .length_2 = 80, .turn_2 = 55}, length_2, 110},
        {"a stub's direction", {.tilt = 60, .azimuth = 30, .length_2 = 80, .turn_2 = 55}, turn_2, 65},
        {"off the line",
         {.azimuth = 30, .gap = 310, .length_2 = 150, .turn_1 = 10, .turn_2 = 10, .roll = 90},
         gap,
         380},
    };
    expect_told_apart(extend(1, 600), table);
}

TEST(Extend, WithinTheWirePlanes)
{
    // At azimuth 80 the gap goes up from the highest end of the first piece, and at -80 it goes
    // down from its lowest. Pieces within the wire planes have no clear earliest or latest end, so
    // this mode starts from the height instead.
    const std::vector<Twins> table{
        {"reach", {.tilt = 0, .azimuth = 80, .gap = 260, .length_2 = 200}, gap, 290},
        {"the lowest end", {.tilt = 4, .azimuth = -80, .length_2 = 200}, gap_tilt, 6.5},
        {"long enough", {.tilt = 0, .azimuth = 80, .length_1 = 410, .length_2 = 200}, length_1, 380},
        {"along the line", {.tilt = 0, .azimuth = 80, .length_2 = 200, .turn_2 = 15}, turn_2, 30},
        {"for 25 mm", {.tilt = 0, .azimuth = 80, .length_2 = 30}, length_2, 20},
    };
    expect_told_apart(extend(2, 300), table);
}

TEST(Extend, FromTheEnds)
{
    // The plain reach is the 150 that is passed below, and flat pieces get about twice that,
    // between 295 and 305. Going from azimuth -30 to 90 keeps the gap along the drift in one view,
    // but makes that view w instead of v.
    const std::vector<Twins> table{
        {"reach", {.gap = 148}, gap, 152},
        {"along the line", {.turn_2 = 15}, turn_2, 30},
        {"along the other's line", {.gap = 28, .length_2 = 200, .turn_1 = 18}, turn_1, 50},
        {"short, touching", {.gap = 28, .length_2 = 200}, gap, 32},
        {"flat, reach", {.tilt = 4, .gap = 295, .length_2 = 200}, gap, 305},
        {"flat, tilt", {.tilt = 4, .length_2 = 200}, gap_tilt, 6},
        {"flat, entry", {.tilt = 4, .length_2 = 200, .turn_1 = 27}, turn_1, 33},
        {"flat, exit", {.tilt = 4, .length_2 = 200, .turn_2 = 42}, turn_2, 48},
        {"flat, piece's tilt", {.tilt = 0, .length_2 = 200, .turn_2 = 8, .roll = 90}, turn_2, 12},
        {"flat, a stub", {.tilt = 4, .length_2 = 100, .turn_2 = 55}, length_2, 130},
        {"prolonged, not in w", {.tilt = 60, .azimuth = -30, .length_2 = 200}, azimuth, 90},
        {"prolonged, exit", {.tilt = 60, .azimuth = 30, .length_2 = 200, .turn_2 = 22}, turn_2, 28},
        {"prolonged, a stub", {.tilt = 60, .azimuth = 30, .length_2 = 130, .turn_2 = 55}, length_2, 160},
        {"prolonged, aimed at", {.tilt = 60, .azimuth = 30, .length_2 = 60, .turn_2 = 80}, length_2, 90},
    };
    expect_told_apart(extend(3, 150), table);
}

TEST(Extend, LongTracksThatTouchFarFromTheEndMerelyCross)
{
    HandMade event;
    const auto [first, second] = add_pieces(event, {.gap = 20});
    // The first piece falls in x away from the gap, so its earliest point is the end 500 mm from
    // the contact.
    const Point far_end = first.get_earliest_latest_points().first;
    // The lengths are passed in and need not be those of the pieces. Both have to exceed 800 for
    // the refusal, and the contact has to be far from the end given last.
    EXPECT_FALSE(Clustering_4th_reg(first, second, 801, 801, far_end, 150));
    EXPECT_TRUE(Clustering_4th_reg(first, second, 801, 800, far_end, 150));
    EXPECT_TRUE(Clustering_4th_reg(first, second, 801, 801, gap_start, 150));
}

TEST(Extend, AcrossDeadRegions)
{
    // Equal turns of 20 make the pieces parallel but set off sideways by 200 sin 20, about 68 mm,
    // so neither points at the other's end.
    const Broken side_step{.tilt = 0, .gap = 200, .length_2 = 600, .turn_1 = 20, .turn_2 = 20};
    const std::vector<Twins> table{
        {"reach", {.gap = 595, .length_2 = 300}, gap, 605},
        {"reach, long", {.gap = 795, .length_2 = 550}, gap, 805},
        {"too small", {.length_2 = 40}, length_2, 16},
        {"steep, aimed at", {.gap = 400, .length_2 = 130, .turn_2 = 80}, length_2, 160},
        {"tiny", {.tilt = 0, .gap = 300, .length_2 = 40, .turn_1 = -9, .turn_2 = 80}, turn_1, -15},
        {"short", {.tilt = 0, .gap = 300, .length_2 = 80, .turn_2 = 55}, turn_2, 70},
        {"long", {.tilt = 0, .gap = 300, .length_2 = 130, .turn_1 = -11, .turn_2 = 11}, turn_2, 15.5},
        {"parallel and near", {.tilt = 0, .gap = 48, .length_2 = 130, .turn_1 = 35, .turn_2 = 35}, gap, 52},
        {"looking ahead", side_step, length_2, 130},
    };
    expect_told_apart(extend(4, 600), table);

    // The last argument counts the tries. The side step is found with 3 or 2 of them and not with
    // 1, and with none even a track in line stays broken.
    EXPECT_TRUE(joins(extend(4, 600, 0, 2), side_step));
    EXPECT_FALSE(joins(extend(4, 600, 0, 1), side_step));
    EXPECT_FALSE(joins(extend(4, 600, 0, 0), {}));
}

TEST(Extend, EachTryAsksForALongerCluster)
{
    // The same two pieces of 550 mm are long enough for try 1 and too short for try 2. Mode 0
    // joins nothing, unlike the modes 1 to 4 of the tables.
    EXPECT_TRUE(joins(extend(3, 150, 1), {.length_1 = 550, .length_2 = 550}));
    EXPECT_FALSE(joins(extend(3, 150, 2), {.length_1 = 550, .length_2 = 550}));
    EXPECT_FALSE(joins(extend(0, 150), {}));
}

TEST(Extend, AShortPieceGoesToOneTrackOnly)
{
    // Two tracks in line, out of each other's reach, with a piece between them.
    const auto clusters_left = [](int mode, const Vector& dir, double piece) {
        // Each gap is 100 mm, and the long tracks are a further 80 or 110 mm apart by the piece.
        // Two clusters left mean that one track got the piece and the other found it used up; one
        // cluster left means that the piece served both.
        HandMade event;
        add_piece(event, gap_start, dir, -550, -100);
        add_piece(event, gap_start, dir, piece + 100, piece + 550);
        add_piece(event, gap_start, dir, 0, piece);
        cluster_set_t set;
        // All three are members here, since in mode 4 a track outside the set would not look for
        // the piece at all.
        for (const Cluster* cluster : event.grouping().children())
            set.insert(cluster);
        extend(mode, 150)(event.grouping(), set);
        return event.grouping().nchildren();
    };
    const Vector prolonged = Broken{.tilt = 60, .azimuth = 30}.direction();
    for (const int mode : {1, 3, 4}) {
        EXPECT_EQ(clusters_left(mode, prolonged, 80), 2) << mode;
        EXPECT_EQ(clusters_left(mode, prolonged, 110), 1) << mode;
    }

    // A lowest end neither uses a piece up nor cares whether it is.
    const Vector upward = Broken{.tilt = 0, .azimuth = 80}.direction();
    EXPECT_EQ(clusters_left(2, upward, 80), 1);
    // The reversed direction swaps which of the two long tracks lies above the piece, so the
    // outcome must not depend on whether the upper or the lower one was added first.
    EXPECT_EQ(clusters_left(2, -upward, 80), 1);
}

TEST(Extend, AHighestEndUsesAShortPieceUp)
{
    const auto clusters_left = [](double piece) {
        const Broken upward{.tilt = 0, .azimuth = 80};
        HandMade event;
        // Both tracks climb towards the start of the piece and stop 200 mm short of it, 10 degrees
        // to either side. Their own ends are about 69 mm apart, yet they do not join each other:
        // with a short piece two clusters remain.
        add_piece(event, gap_start, upward.direction(10), -650, -200);
        add_piece(event, gap_start, upward.direction(-10), -650, -200);
        add_piece(event, gap_start, upward.direction(), 0, piece);
        return clusters_after(extend(2, 300), event);
    };
    // The length below which a piece is used up lies between 130 and 160 here, not between 80 and
    // 110 as for the other modes.
    EXPECT_EQ(clusters_left(130), 2);
    EXPECT_EQ(clusters_left(160), 1);
}

TEST(Extend, OnlyAClusterAtADeadRegionLooksAcrossAndIsThenNoPartner)
{
    // Only the second piece reaches the other, which is long enough to be sought from farther off.
    const auto joined = [](bool first_is_member, bool second_is_member) {
        HandMade event;
        // The gap of 700 is beyond the plain reach of 600, and within the one that the row "reach,
        // long" shows for a partner of 550. The second piece of 450 does not earn that.
        const auto [first, second] = add_pieces(event, {.gap = 700, .length_1 = 550, .length_2 = 450});
        cluster_set_t set;
        if (first_is_member) set.insert(&first);
        if (second_is_member) set.insert(&second);
        extend(4, 600)(event.grouping(), set);
        // Both halves are needed: the pieces must be joined, and the cluster made from them must
        // take the place of its parts in the set.
        return event.grouping().nchildren() == 1 && set.contains(event.grouping().children().front());
    };
    EXPECT_TRUE(joined(false, true));
    // Nobody looks across in this case. In the next one the second piece does, but the first is a
    // member and so not open to it.
    EXPECT_FALSE(joined(false, false));
    EXPECT_FALSE(joined(true, true));
}

TEST(Regular, WithProbes)
{
    // The reach grows with the track: about 150 in "near", 250 when both pieces are long and 450
    // when the track is prolonged. "Square to the wires" is measured from azimuth 60, where the
    // gap is square to the v wires, so 66 and 69 are 6 and 9 degrees off. "Touching" turns both
    // pieces by 45, which leaves them parallel.
    const std::vector<Twins> table{
        {"long enough", {.length_2 = 160}, length_2, 130},
        {"near", {.gap = 148, .length_2 = 250}, gap, 152},
        {"near, both long", {.gap = 248}, gap, 252},
        {"prolonged, reach", {.tilt = 60, .azimuth = 90, .gap = 445}, gap, 455},
        {"touching", {.gap = 28, .turn_1 = 45, .turn_2 = 45}, gap, 32},
        {"in line", {.gap = 120, .turn_2 = 6}, turn_2, 9},
        {"probes", {.gap = 95, .turn_2 = 15}, gap, 105},
        {"probes from the second", {.gap = 95, .turn_1 = 15}, turn_1, 30},
        {"probes, prolonged but not in w",
         {.azimuth = 30, .gap = 200, .turn_2 = 12, .roll = 90},
         azimuth,
         90},
        {"square to the wires", {.tilt = 0, .azimuth = 66, .gap = 400}, azimuth, 69},
        {"flat and short",
         {.tilt = 0, .azimuth = -60, .gap = 300, .length_2 = 330, .turn_2 = 55},
         length_2,
         370},
        {"flat and short, bend",
         {.tilt = 0, .azimuth = -60, .gap = 300, .length_2 = 330, .turn_2 = 55},
         turn_2,
         70},
    };
    expect_told_apart(regular(true), table);
}

TEST(Regular, WithoutProbes)
{
    // The shortest piece allowed lies between 80 and 110 here, against 130 to 160 with probes. The
    // last row has the bend and gap of a track that needs probes, and joins at a tilt of 1 but not
    // at 4.
    const std::vector<Twins> table{
        {"long enough", {.length_2 = 110}, length_2, 80},
        {"in line", {.gap = 48, .turn_2 = 10.5}, gap, 52},
        {"a stub at hand", {.gap = 18, .length_2 = 104, .turn_2 = 70}, gap, 22},
        {"one short", {.length_2 = 130, .turn_2 = 13}, length_2, 160},
        {"dwarfed by the gap",
         {.tilt = 0, .azimuth = -60, .gap = 370, .length_1 = 130, .length_2 = 130},
         gap,
         430},
        {"a steady tilt", {.tilt = 0, .azimuth = -60, .gap = 148, .length_2 = 200, .turn_2 = 27}, gap, 152},
        {"a steady tilt, near",
         {.tilt = 0, .azimuth = -60, .gap = 48, .length_2 = 200, .turn_2 = 55},
         gap,
         52},
        {"very flat is probed anyway", {.tilt = 1, .turn_2 = 15}, gap_tilt, 4},
    };
    expect_told_apart(regular(false), table);
}

TEST(ParallelProlong, ParallelPieces)
{
    // Flat pieces look straight in a view unless they turn across its wires. Those that must not look
    // straight turn across the u and the v wires, or roll a little out of the planes.
    const std::vector<Twins> table{
        {"touching in u", {.tilt = 0, .azimuth = -50, .gap = 28, .turn_2 = 85}, gap, 32},
        {"touching in v", {.tilt = 0, .azimuth = 50, .gap = 18, .turn_2 = -85}, gap, 22},
        {"a short piece",
         {.tilt = 0, .azimuth = -56, .length_2 = 230, .turn_2 = 80, .roll = 13},
         length_2,
         260},
        {"quite square", {.tilt = 0, .azimuth = 58, .gap = 148, .turn_2 = 80, .roll = 13}, azimuth, 57},
        {"very flat", {.tilt = 0, .azimuth = -56, .gap = 195, .length_2 = 400, .turn_2 = 89}, gap, 205},
        {"little bend in u", {.tilt = 0, .azimuth = -54, .gap = 195, .turn_2 = 15, .roll = 90}, gap, 205},
        {"little bend in v", {.tilt = 0, .azimuth = 54, .gap = 300, .turn_2 = 18, .roll = 90}, turn_2, 22},
        {"straight in the views",
         {.tilt = 0, .azimuth = -60, .gap = 795, .length_1 = 550, .turn_2 = 60},
         gap,
         805},
        {"far, so long", {.tilt = 0, .azimuth = 60, .gap = 400, .length_1 = 550}, length_2, 400},
        {"flat enough", {.tilt = 4, .azimuth = 60, .gap = 300}, gap_tilt, 6},
    };
    expect_told_apart(parallel_prolong, table);
}

TEST(ParallelProlong, ProlongedAndOrdinaryPieces)
{
    // In "beyond" the change takes the bend from 9 degrees down to 1 and still parts the pieces:
    // with turns of 8 and 9 they are nearly parallel, but about 42 mm off each other's line. The
    // bend alone does not decide.
    const std::vector<Twins> table{
        {"prolonged", {.tilt = 60, .azimuth = 90}, azimuth, 75},
        {"reach", {.azimuth = 30, .gap = 345, .length_2 = 130}, gap, 355},
        {"within 50 mm", {.azimuth = 30, .gap = 48, .turn_2 = 23}, gap, 52},
        {"within 150 mm", {.azimuth = 30, .gap = 148, .turn_1 = 13}, gap, 152},
        {"beyond", {.azimuth = 30, .gap = 300, .turn_2 = 9}, turn_1, 8},
        {"a stub", {.azimuth = 30, .length_2 = 80, .turn_2 = 70}, length_2, 110},
        {"two stubs", {.azimuth = 30, .length_1 = 110, .length_2 = 80}, length_1, 80},
        {"dwarfed by the gap",
         {.tilt = 3, .azimuth = 30, .gap = 740, .length_1 = 252, .length_2 = 252},
         gap,
         798},
        {"ordinary", {.gap = 48, .turn_2 = 13}, gap, 52},
        {"ordinary, bend", {.gap = 48, .turn_2 = 13}, turn_2, 17},
    };
    expect_told_apart(parallel_prolong, table);
}

/// Two pieces that pass each other at right angles.
Broken passing(double width, double length, double first_overhang, double second_overhang)
{
    // Both pieces stand square to the gap, and the twist of 90 turns the second square to the
    // first as well. The closest distance is then `width`, and an overhang of 0 makes a piece end
    // right at the contact.
    return {.gap = width,
            .length_1 = length,
            .length_2 = length,
            .turn_1 = 90,
            .turn_2 = 90,
            .twist = 90,
            .overhang_1 = first_overhang,
            .overhang_2 = second_overhang};
}

TEST(Close, JoinsRealContacts)
{
    // Points come every 2 mm, so an overhang of 6 leaves three points beyond the contact and one
    // of 8 leaves four. The "in line" pieces are both turned by 80, and the twist alone opens the
    // angle between them: 22 gives about 21.7 degrees and 28 about 27.6.
    const std::vector<Twins> table{
        {"touching", passing(4.5, 500, 200, 200), gap, 6.5},
        {"big enough", {.gap = 4, .length_2 = 16}, length_2, 4},
        {"both short", {.gap = 9, .length_1 = 100, .length_2 = 100, .turn_2 = 80}, gap, 11},
        {"open ends", {.gap = 19, .turn_2 = 80}, gap, 21},
        {"open ends, long", {.gap = 19, .length_2 = 260}, length_2, 230},
        {"three points behind each", passing(15, 300, 6, 6), overhang_1, 8},
        {"one point behind the first", passing(15, 300, 2, 100), overhang_1, 4},
        {"none behind the second", passing(15, 300, 100, 0), overhang_2, 2},
        {"a short piece at the contact",
         {.gap = 9, .length_2 = 80, .turn_1 = 90, .overhang_1 = 200},
         gap,
         11},
        {"centres in line", {.gap = 9, .length_1 = 200, .length_2 = 200, .turn_2 = 55}, turn_2, 80},
        {"dense", passing(9, 140, 60, 40), overhang_1, 40},
        {"in line", {.gap = 9, .length_2 = 200, .turn_1 = 80, .turn_2 = 80, .twist = 22}, twist, 28},
    };
    expect_told_apart(close_step, table);
}

TEST(Close, ATinyClusterTakesOnePartner)
{
    // Stretches of one line, 4 mm apart.
    const auto clusters_left = [](const std::vector<std::pair<double, double>>& stretches) {
        HandMade event;
        for (const auto& [begin, end] : stretches)
            add_piece(event, gap_start, Broken{}.direction(), begin, end);
        return clusters_after(close_step, event);
    };
    // A middle piece of 60 mm joins both neighbours, while one of 30 is tiny and takes one of
    // them. The next three lines add the same stretches in different orders, and the outcome must
    // stay at two.
    EXPECT_EQ(clusters_left({{-200, -4}, {0, 60}, {64, 200}}), 1);
    EXPECT_EQ(clusters_left({{-200, -4}, {0, 30}, {34, 200}}), 2);
    EXPECT_EQ(clusters_left({{0, 30}, {-200, -4}, {34, 200}}), 2);
    EXPECT_EQ(clusters_left({{-200, -4}, {34, 200}, {0, 30}}), 2);

    // Of two tiny ones only the first is used up.
    EXPECT_EQ(clusters_left({{-34, -4}, {0, 30}, {34, 200}}), 1);
}

} // namespace
