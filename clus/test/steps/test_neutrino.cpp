/*
 * Checks how clusters that point at a shared vertex are recognised and joined, from a single pair
 * up to the whole step. The pair tests build a candidate and a partner out of straight or bent
 * prongs, prolong both and compare the kind of match that common_vertex returns. The step tests
 * hand in lists of prongs and compare the outcome as letters, one for each prong in order, with
 * joined ones written together. Many rows come in nearly equal pairs, so that a limit lies between
 * their numbers. The last two tests use clusters whose points alternate between two pieces, to see
 * that regrouping leaves everything that goes by index intact.
 */
#include "steps/neutrino/VertexPair.h"

#include "KorvexClus/ClusteringFuncs.h"
#include "steps/Lettered.h"
#include "support/Clouds.h"

#include <numeric>

using namespace Korvex;
using namespace Korvex::Test;
using namespace PointCloud::Facade;
using enum MergeType;

namespace {

// The 0 is not a number of passes: the tables below see clusters joined with it, whereas a num_try
// of 0 joins nothing.
void neutrino(Grouping& grouping)
{
    clustering_neutrino(grouping, 0);
}

const Point vertex = slant(0);
const Vector ahead = slant.axis;
// This and `down` are unit vectors at right angles to each other, so the factors in the tables are
// plain distances.
const Vector aside{0.8, 0, -0.6};
const Vector down{0, -1, 0};

/// A straight prong that is seen from `from` to `to` out of a vertex.
Dots prong(const Vector& dir, double from, double to, const Point& origin = vertex)
{
    // A negative `from` puts the origin inside the prong: from -350 to 350 it is the middle.
    return polyline({origin + dir * from, origin + dir * to});
}

/// A prong that turns downwards for the last fifth of its way.
Dots bent_prong(const Vector& dir, double from, double to, const Point& origin = vertex)
{
    const Point end = origin + dir * to;
    // From 100 to 500 the straight part is 400 long and the turned part 100, which is a fifth of
    // the 500 in all.
    return polyline({origin + dir * from, end, end + down * ((to - from) / 4)});
}

TEST(Prolongation, LaysOutOnlyTheEndsThatCanBeTrusted)
{
    // A ray is 150 points long, so the quotient counts rays. Dividing by a floating-point number
    // keeps a partial ray visible as a fraction.
    const auto nrays = [](const Dots& dots) {
        HandMade event;
        return prolong(event.add(blob_per_point(dots))).cloud.get_num_points() / 150.0;
    };
    // The first piece is 250 long and the others 200, which makes it the biggest without a tie.
    // The second and third are set off by 300 and -300, so the pieces do not line up.
    std::vector<Dots> pieces{slant.line(0, 250), slant.line(300, 500, 300), slant.line(550, 750, -300)};
    EXPECT_EQ(nrays(slant.line(0, 700)), 2);
    EXPECT_EQ(nrays(slant.line(0, 500)), 2 + 2) << "the main axis too";
    EXPECT_EQ(nrays(one_cluster({slant.line(0, 700), slant.line(900, 930)})), 1 + 2) << "no faint tail";
    EXPECT_EQ(nrays(one_cluster(pieces)), 2 + 2) << "the biggest piece too";
    pieces.push_back(slant.line(800, 1000));
    EXPECT_EQ(nrays(one_cluster(pieces)), 2) << "of a spray, only that";
}

struct PairCase {
    std::string what;
    // Empty when the pair has no common vertex; a `{}` in the tables means this and not the first
    // enumerator.
    std::optional<MergeType> type;
    Dots candidate;
    Dots partner;
};

void expect_types(const std::vector<PairCase>& cases)
{
    for (const PairCase& one : cases) {
        HandMade event;
        Cluster& candidate = event.add(blob_per_point(one.candidate));
        Cluster& partner = event.add(blob_per_point(one.partner));
        // The call is made on the partner, so the first index belongs to the partner and the
        // second to the candidate. The gap below needs them the other way round, candidate first.
        const auto [to, from, dis] = partner.get_closest_points(candidate);
        const Gap gap{candidate.point3d(from), partner.point3d(to)};
        EXPECT_EQ(common_vertex({candidate, partner, prolong(candidate), prolong(partner), gap, nullptr}),
                  one.type)
            << one.what;
    }
}

TEST(CommonVertex, AStraightTrackMustEndRightOnIt)
{
    // A start 4 away from the vertex is accepted and one 6 away is not. Where the partner runs
    // from -350 to 350 the vertex is no end of it, and even 4 does not help.
    expect_types({{"at the partner's end", straight_track, prong(ahead, 4, 700), prong(aside, 0, 700)},
                  {"short of it", {}, prong(ahead, 6, 700), prong(aside, 0, 700)},
                  {"in the partner's middle", {}, prong(ahead, 4, 700), prong(aside, -350, 350)}});
}

TEST(CommonVertex, AnyOtherMayPointAtItFromAfar)
{
    const Dots stub = prong(ahead, 100, 300);
    const Dots kinked = polyline({vertex + aside * 400, vertex, vertex + down * 400});
    const Dots flat_track = bent_prong(flat.axis, 400, 1050);
    // The partner's start is moved off the vertex step by step: 30 is accepted for the straight
    // stub and 40 is not, while the bent prong still takes 40 and fails at 55. The flat pair may
    // miss by 145 along `down`, but not once the partner's origin is moved by flat(0, 0, 45) as
    // well.
    expect_types({{"at the partner's end", points_at, stub, prong(aside, 0, 700)},
                  {"from far away", points_at, prong(ahead, 600, 800), prong(aside, 0, 700)},
                  {"at a kink", points_at, stub, kinked},
                  {"at the partner's middle", {}, stub, prong(aside, -350, 350)},
                  {"at the middle of a short partner", points_at, stub, prong(aside, -140, 140)},
                  {"narrowly past the end", points_at, stub, prong(aside, 30, 700)},
                  {"a straight one must aim better", {}, stub, prong(aside, 40, 700)},
                  {"than a bent one", points_at, bent_prong(ahead, 100, 500), prong(aside, 40, 700)},
                  {"which has its limit too", {}, bent_prong(ahead, 100, 500), prong(aside, 55, 700)},
                  {"a flat one aims in time", points_at, flat_track, prong(down, -850, -145)},
                  {"but must hit in time", {}, flat_track, prong(down, -850, -145, flat(0, 0, 45))}});
}

TEST(CommonVertex, MayBeTheNearEndOfAPartnerThatIsHitInTheMiddle)
{
    const auto ending_at = [](double side) {
        // The partner crosses the candidate's line at the vertex, 500 from one end and 210 from
        // the other. `side` sets the slope, and with it how far the near end lies off that line.
        return prong((slant(200, 0, side) - vertex).norm(), -500, 210);
    };
    expect_types({{"that end lies ahead", points_at, slant.line(300, 500), ending_at(35)},
                  {"it lies aside", {}, slant.line(300, 500), ending_at(80)}});
}

TEST(CommonVertex, CosmicRaysMeetOthersByChance)
{
    const Point high = slant(0, 1000);
    // The first two rows share this stub. Their partners are equally long and fall equally
    // steeply, by 0.8; the rest of the direction is along x in one and along z in the other.
    const Dots stub = prong({0, 0, 1}, 100, 300, high);
    const auto pair_at = [](const std::string& what, std::optional<MergeType> type, double y) {
        return PairCase{what, type, bent_prong(ahead, 30, 630, slant(0, y)),
                        prong(aside, 0, 700, slant(0, y))};
    };
    const Dots long_track = bent_prong(ahead, 30, 1630);
    const auto leaving_at = [](Degrees angle) {
        // An angle of 0 would carry the track straight on through the vertex, so the angle is the
        // bend between the two.
        return prong(-ahead * std::cos(radians(angle)) + aside * std::sin(radians(angle)), 0, 1600);
    };
    expect_types({{"a long partner from above", {}, stub, prong({0.6, -0.8, 0}, 0, 2100, high)},
                  {"one along the beam", points_at, stub, prong({0, -0.8, -0.6}, 0, 2100, high)},
                  pair_at("at the top", {}, 1130),
                  pair_at("below the top", points_at, 1110),
                  {"long tracks at an angle", {}, long_track, leaving_at(35_deg)},
                  {"long tracks in line", points_at, long_track, leaving_at(25_deg)}});
}

TEST(CommonVertex, ShortClustersNeedOnlyBeClose)
{
    const Dots track = slant.line(0, 700);
    // The lengths are 700 and 400 in the first two rows, and the distance goes from 17 to 19.
    // After that 700 meets 520, and then 770 meets 400, both at 17 again.
    expect_types({{"close", close_and_short, track, slant.line(150, 550, 17)},
                  {"not close", {}, track, slant.line(150, 550, 19)},
                  {"too long together", {}, track, slant.line(100, 620, 17)},
                  {"one is too long", {}, slant.line(0, 770), slant.line(150, 550, 17)}});
}

TEST(CommonVertex, MayItselfBeUnseen)
{
    // Moves the partner's whole line down, so that the two lines pass each other instead of
    // meeting.
    const auto lower = [](double by) { return prong(aside, 200, 600, vertex + down * by); };
    // No prong reaches the vertex here. The last row starts 130 from it, like the accepted
    // showers, but its prongs are straight and 700 long.
    expect_types({{"short prongs", prolongations_meet, prong(ahead, 340, 740), prong(aside, 340, 740)},
                  {"too far out", {}, prong(ahead, 400, 800), prong(aside, 400, 800)},
                  {"passing closely", prolongations_meet, prong(ahead, 200, 600), lower(40)},
                  {"passing", {}, prong(ahead, 200, 600), lower(65)},
                  {"showers", prolongations_meet, bent_prong(ahead, 130, 730), bent_prong(aside, 130, 730)},
                  {"showers far apart", {}, bent_prong(ahead, 150, 750), bent_prong(aside, 150, 750)},
                  {"long tracks", {}, prong(ahead, 130, 830), prong(aside, 130, 830)}});
}

TEST(NeutrinoStep, TakesOnlyClustersThatCanComeFromInside)
{
    const Point top = slant(0, 1030);
    const auto from_top = [&](const Vector& dir, double length) {
        return std::vector{prong(ahead, 200, 400, top), prong(dir, 0, length, top)};
    };
    const Dots stub = prong(ahead, 200, 400);
    const Dots partner = prong(aside, 0, 900);
    const auto near_corner = [](double sign, double z) {
        // `aim` lies 400 before the corner point, so the candidate, which runs from 200 to 400,
        // ends right on that point. It covers z from about 281 to 140 in the first use and from
        // 139 to 280 in the second, nearly the same stretch run in opposite senses.
        const Vector dir = Vector{0, 1, sign}.norm();
        const Point aim = Point{700, 1030, z} - dir * 400;
        return std::vector{prong(dir, 200, 400, aim), prong({1, 0, 0}, 0, 900, aim)};
    };
    // A direction of {0, -0.8, -0.6} comes down by 1920 over 2400 and by 2080 over 2600. The
    // upright partner is held to a much shorter length, between 1450 and 1550. Along -aside a
    // length of 880 covers 704 in x, and 895 covers 716.
    expect_outcomes(neutrino, {{"the partner stops", "AB", from_top({0, -0.8, -0.6}, 2400)},
                               {"it goes through", "A B", from_top({0, -0.8, -0.6}, 2600)},
                               {"it is upright", "AB", from_top(down, 1450)},
                               {"it is upright and long", "A B", from_top(down, 1550)},
                               {"it ends in the margin", "AB", {stub, prong(-aside, 0, 880)}},
                               {"it is out of time", "A B", {stub, prong(-aside, 0, 895)}},
                               {"a short candidate", "AB", {prong(ahead, 200, 265), partner}},
                               {"too short", "A B", {prong(ahead, 200, 250), partner}},
                               {"a long one near", "AB", {bent_prong(ahead, 95, 1000), partner}},
                               {"a long one far", "A B", {bent_prong(ahead, 105, 1000), partner}},
                               {"leaving through an edge", "AB", near_corner(-1, 140)},
                               {"leaving twice", "A B", near_corner(1, 280)}});
}

TEST(NeutrinoStep, AttachesACandidateOnceAndAPartnerOften)
{
    const Dots partner = prong(aside, 0, 900);
    const Dots stub = prong(ahead, 200, 400);
    const auto touching = [](double gap) {
        const Point beside = vertex + ahead * 400 + aside * gap;
        // An upright track, 1600 long, which passes the middle of the shower's straight part at
        // the distance `gap`.
        return prong(down, -800, 800, beside);
    };
    const Dots shower = bent_prong(ahead, 200, 600);
    const Dots missed = prong(aside, 20, 900);
    expect_outcomes(neutrino,
                    {{"two candidates", "ABC", {partner, stub, prong(down, 200, 420)}},
                     {"two partners: the longer", "AC B", {stub, partner, prong(aside, 0, 950, slant(600))}},
                     {"touching a long track", "A B C", {shower, missed, touching(10)}},
                     {"not touching it", "AB C", {shower, missed, touching(14)}}});
}

TEST(NeutrinoStep, RepeatsOnWhatTheLastPassLeft)
{
    const auto passes = [](int count) -> step_t {
        return [count](Grouping& grouping) {
            Configuration cfg;
            cfg["num_try"] = count;
            cluster_set_t unused;
            ClusteringNeutrino{cfg}(grouping, grouping, unused);
        };
    };
    // In one pass an unseen vertex takes only two.
    const std::vector prongs{prong(ahead, 200, 490), prong(aside, 200, 470), prong(down, 200, 400)};
    EXPECT_EQ(outcome_of(passes(0), prongs), "A B C");
    // The second pass starts from the joined pair AB, and this takes C in. Zero passes change
    // nothing, and a negative count is an error that names the setting.
    EXPECT_EQ(outcome_of(passes(1), prongs), "AB C");
    EXPECT_EQ(outcome_of(passes(2), prongs), "ABC");
    EXPECT_THAT(error_from([&] { outcome_of(passes(-1), prongs); }), testing::HasSubstr("num_try"));
}

/// Two pieces with their blobs in turns, which the step regroups.
Dots interleaved(const Dots& even, const Dots& odd)
{
    Dots dots;
    // `odd` must be at least as long as `even`: at() throws when it is shorter, and surplus points
    // of a longer one are dropped.
    for (std::size_t index = 0; index < even.size(); ++index)
        dots.insert(dots.end(), {even[index], odd.at(index)});
    return dots;
}

TEST(NeutrinoStep, KeepsARegroupedClusterConsistent)
{
    const Dots left = slant.line(0, 300);
    const Dots right = slant.line(500, 800, 400);
    const Dots dots = interleaved(left, right);
    HandMade event;
    Cluster& cluster = event.add(blob_per_point(dots));
    event.add(blob_per_point(slant.line(0, 700, -300)));
    // There is one blob per point, so row i marks both blob i and point i of the order before the
    // step.
    std::vector<int> rows(dots.size());
    std::iota(rows.begin(), rows.end(), 0);
    cluster.put_pcarray(rows, "row", "perblob");

    neutrino(event.grouping());
    // The cluster is regrouped in place and stays the first child, so the reference is good for
    // the checks that follow.
    ASSERT_THAT(event.grouping().children(), testing::ElementsAre(&cluster, testing::_));
    EXPECT_TRUE(cluster.sanity());
    rows = values<int>(cluster.node()->value.local_pcs().at("perblob"), "row");
    const Dots regrouped = one_cluster({left, right});
    for (std::size_t index = 0; index < dots.size(); ++index) {
        ASSERT_EQ(cluster.children()[index]->points(), Dots{regrouped[index]});
        ASSERT_EQ(cluster.point3d(index), regrouped[index]);
        // The array must be permuted along with the blobs. The second point of the left piece was
        // third in the alternating order, so after the step row 1 has to hold 2.
        ASSERT_EQ(dots.at(rows.at(index)), regrouped[index]);
    }

    // A later split goes by point indices.
    clustering_protect_overclustering(event.grouping());
    ASSERT_EQ(event.grouping().nchildren(), 3u);
    // The highest point of one part is at 0 and the lowest of the other at 400, so neither took a
    // point of the wrong piece.
    EXPECT_EQ(event.grouping().children()[1]->get_highest_lowest_points().first.y(), 0);
    EXPECT_EQ(event.grouping().children()[2]->get_highest_lowest_points().second.y(), 400);
}

TEST(NeutrinoStep, KeepsTheGapOfAPairThroughTheRegrouping)
{
    // Only the closeness of one piece joins them, and the partner, which leaves twice, is no candidate.
    const Point low{1000, -1010, 400};
    const Vector dir = Vector{0, 1, -1}.norm();
    const Dots partner = prong(dir, -150, 500, low);
    const auto crossing = [&](double gap) {
        // The piece is centred on 175, the middle of a partner that runs from -150 to 500, and is
        // square to it. The closest distance between them is therefore `gap` itself.
        return prong(Vector{0, 1, 1}.norm(), -135, 135, low + dir * 175 + Vector{gap, 0, 0});
    };
    const Dots far = prong(dir, -135, 135, low + Vector{200, 400, 250});
    EXPECT_EQ(outcome_of(neutrino, {interleaved(far, crossing(15)), partner}), "AB");
    EXPECT_EQ(outcome_of(neutrino, {interleaved(far, crossing(20)), partner}), "A B");
}

} // namespace
