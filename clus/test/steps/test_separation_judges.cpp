/*
 * Calls the judges behind the separation step, and the function that sorts blobs into pieces,
 * directly on hand-made clusters. JudgeSeparateDec_1 is tested on the spreads of a cluster,
 * JudgeSeparateDec_2 on where its ends leave the fiducial volume, and Separate_2 on which blobs
 * belong together. Many cases come in pairs that differ in one quantity, just enough to cross a
 * limit, so a changed limit or comparison shows up as a failure.
 */
#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

TEST(ShapeJudge, ComparesEachSpreadWithTheLimitForItsTilt)
{
    // The limit is about 60 at a tilt of 0, 0.1016 at 1 degree, 0.01279 at 10 and 0.00659 at 90.
    constexpr double outspanned = 1.5;
    // A duration this small against the length stands in for a tilt of 1 degree: with the second
    // axis itself at 0, the verdict still changes between 0.1012 and 0.1020. A ratio of 1.5 is no
    // sine and leaves the tilt to the axes.
    const double one_degree = std::sin(radians(1_deg));
    const struct {
        Degrees tilt_1;
        double spread_1, spread_2, duration_over_length;
        bool too_broad;
    } cases[] = {
        {1_deg, 0.1020, 0, outspanned, true},   {1_deg, 0.1012, 0, outspanned, false},
        {10_deg, 0.0129, 0, outspanned, true},  {10_deg, 0.0127, 0, outspanned, false},
        {0_deg, 0.1020, 0, one_degree, true},   {0_deg, 0.1012, 0, one_degree, false},
        {0_deg, 0.5, 0.0067, outspanned, true}, {0_deg, 0.5, 0.0065, outspanned, false},
        {0_deg, 0.751, 0, outspanned, true},    {0_deg, 0.749, 0, outspanned, false},
    };
    for (const auto& c : cases) {
        const Point centre{1000, 0, 3000};
        const Vector second{std::sin(radians(c.tilt_1)), std::cos(radians(c.tilt_1)), 0};
        BlobSketch octahedron;
        // The spread along an axis goes with the square of the arm, hence the roots: a spread of
        // 0.5 needs arms of 354 mm against 500 along the beam. The third axis is perpendicular to
        // the other two, so at a tilt of 0 it lies along the drift and meets the limit for 90
        // degrees.
        for (const Vector& half :
             {beam_dir, second * std::sqrt(c.spread_1), beam_dir.cross(second) * std::sqrt(c.spread_2)}) {
            octahedron.points.insert(octahedron.points.end(), {centre + half * 500, centre - half * 500});
        }

        HandMade event;
        EXPECT_EQ(
            JudgeSeparateDec_1(&event.add({octahedron}), drift_dir, 1000, 1000 * c.duration_over_length),
            c.too_broad)
            << "case " << &c - cases;
    }
}

struct Verdict {
    bool separate;
    std::vector<Point> ends;
};

/// The fiducial volume has x from 10 to 2550, y from -995 to 1015 and z from 150 to 10220.
Verdict judge_exits(const std::vector<BlobSketch>& blobs, double length = 2000)
{
    HandMade event;
    const Cluster& cluster = event.add(blobs);
    // The hull starts with a stray point, so the comparison below also fails if the judge appends
    // to the list instead of replacing it.
    std::vector<Point> hull{{1, 2, 3}};
    Verdict verdict{};
    verdict.separate = JudgeSeparateDec_2(&cluster, drift_dir, hull, verdict.ends, length);
    EXPECT_EQ(hull, cluster.get_hull());
    return verdict;
}

Verdict judge_exits(const std::vector<Ray>& arms, double length = 2000)
{
    return judge_exits({sticks(arms, length)}, length);
}

constexpr Point top{800, 1100, 3000};
constexpr Point bottom{1400, -1100, 3000}; // 15.3 degrees out of the wire planes

// The branch starts halfway along the track, so its far end is what lies off the line between the
// two exits.
std::vector<Ray> with_branch(const Point& from, const Point& to, const Vector& branch)
{
    const Point middle = (from + to) / 2;
    return {{from, to}, {middle, middle + branch}};
}

TEST(BoundaryJudge, TwoExitsNeedAPartFarFromTheLineBetweenThem)
{
    // The bend takes the charge away from the midpoint of the line between the exits. The nearest
    // charge is about 244 mm from it for a bend of 250, and about 258 mm for 265.
    const auto bent = [](double by) -> std::vector<Ray> {
        return {{top, {1100, 0, 3000 + by}}, {{1100, 0, 3000 + by}, bottom}};
    };
    const Point flatter{1380, -1100, 3000}; // 14.8 degrees
    // Each twin fails on the one condition that its row names. An exit at the top has to be more
    // than 25 mm outside the volume (1041 against 1040) and one at the front or back more than 30
    // mm, while the bottom and the late drift side have no such margin.
    const struct {
        const char* what;
        std::vector<Ray> accepted, twin;
    } cases[] = {
        {"reach", with_branch(top, bottom, {0, 0, 205}), with_branch(top, bottom, {0, 0, 195})},
        {"flat track", with_branch(top, bottom, {0, 0, 500}), with_branch(top, flatter, {0, 0, 500})},
        {"flat branch", with_branch(top, flatter, {75, 20, 500}), with_branch(top, flatter, {55, 15, 500})},
        {"charge at the middle", bent(250), bent(265)},
        {"margin at the top", with_branch({800, 1041, 3000}, bottom, {0, 0, 500}),
         with_branch({800, 1040, 3000}, bottom, {0, 0, 500})},
        {"none at the bottom", with_branch(top, {1400, -996, 3000}, {0, 0, 500}),
         with_branch(top, {1400, -995, 3000}, {0, 0, 500})},
        {"margin at the back", with_branch(top, {1400, 0, 119}, {500, 0, 0}),
         with_branch(top, {1400, 0, 120}, {500, 0, 0})},
        {"margin at the front", with_branch({800, 1100, 9000}, {1400, 0, 10251}, {500, 0, 0}),
         with_branch({800, 1100, 9000}, {1400, 0, 10250}, {500, 0, 0})},
        {"none in drift", with_branch(top, {2551, 0, 3000}, {0, 0, 500}),
         with_branch(top, {2550, 0, 3000}, {0, 0, 500})},
    };
    for (const auto& [what, accepted, twin] : cases) {
        const Verdict verdict = judge_exits(accepted);
        EXPECT_TRUE(verdict.separate) << what;
        EXPECT_EQ(verdict.ends.size(), 2u) << what;
        EXPECT_FALSE(judge_exits(twin).separate) << what;
    }
}

TEST(BoundaryJudge, ThreeExitsThroughOneFaceNeedALongClusterOrTheDriftLimit)
{
    const auto fork = [](double x, double spacing) -> std::vector<Ray> {
        const Point root{x - 200, 0, 3200};
        return {{root, {x - 600, 1100, 3000}},
                {root, {x, 1100, 3000}},
                {root, {x - 1, 1100, 3000 + spacing}},
                {root - beam_dir * 600, root + beam_dir * 600}};
    };
    EXPECT_TRUE(judge_exits(fork(1400, 251), 2501).separate);
    EXPECT_FALSE(judge_exits(fork(1400, 251), 2500).separate);
    EXPECT_FALSE(judge_exits(fork(1400, 249), 2501).separate) << "two of the exits count as one";
    EXPECT_TRUE(judge_exits(fork(2531, 251)).separate);
    EXPECT_FALSE(judge_exits(fork(2530, 251)).separate);
}

TEST(BoundaryJudge, EveryEndOfAClusterOutOfTimeIsAnExit)
{
    // The bounds are 20 mm outside the volume's x range of 10 to 2550. The other two arms end well
    // inside, so they can count as exits only because the cluster is out of time.
    for (const auto& [x, separate] : {std::pair{2571., true}, {2570., false}, {-11., true}, {-10., false}}) {
        const Point root{1300, 0, 3000};
        const std::vector<Ray> arms{
            {{x, 0, 3000}, root}, {root, {1300, 500, 3400}}, {root, {1300, -500, 2600}}};
        EXPECT_EQ(judge_exits(arms).separate, separate) << x;
    }
}

TEST(BoundaryJudge, ASparseTrailIsNoExit)
{
    // The trail alone reaches the bottom. With steps of 1.99 mm the 76th point is 149.25 mm from
    // the end, while with 2.01 mm it is 150.75 mm away and only 75 points are near enough.
    const auto with_trail = [](double step) {
        const BlobSketch body = sticks({{top, {1100, 0, 3000}}, {{1100, 0, 3000}, {1100, 0, 3500}}}, 0);
        return judge_exits({body, sticks({{{1100, 0, 3000}, bottom}}, 0, step)});
    };
    EXPECT_TRUE(with_trail(1.99).separate) << "76 points within 150 mm";
    EXPECT_FALSE(with_trail(2.01).separate);
}

TEST(BoundaryJudge, LeavesNoEndsForWhatMayBeOneFlatTrack)
{
    // One of the four tips is moved by `depth` along the drift, which makes that the extent of the
    // whole cluster in drift.
    const auto crossing = [](double depth) -> std::vector<Ray> {
        return {{top, {800, -1100, 3500}}, {{800, 1100, 3500}, {800 + depth, -1100, 3000}}};
    };
    EXPECT_TRUE(judge_exits(crossing(25)).separate);
    const Verdict flat = judge_exits(crossing(24));
    EXPECT_FALSE(flat.separate);
    EXPECT_THAT(flat.ends, testing::IsEmpty());

    // A short track across an edge counts as flat too, unless some of the cluster comes much later.
    const auto at_edge = [](double branch) {
        return with_branch({800, 1100, 700}, {800, 500, 100}, {branch, 0, 0});
    };
    EXPECT_THAT(judge_exits(at_edge(100)).ends, testing::IsEmpty());
    EXPECT_THAT(judge_exits(at_edge(101)).ends, testing::SizeIs(3));
}

TEST(BoundaryJudge, LeavesTheDistinctEndsOfAClusterThatItLetsPass)
{
    const Point root{1000, 0, 3000};
    const Point high{1000, 500, 3000};
    const Point low{500, -500, 3000}; // also the earliest
    const Point late{1500, 0, 3000};
    const Point front{1000, 0, 3500};
    const Point back{1000, 360, 2960}; // within 150 mm of the highest
    // The ends come out as highest, lowest, latest and front, whatever the order of the arms. The
    // point `low` is listed once although it is extreme in two ways, and `back` is dropped for
    // being 146 mm from `high`.
    const Verdict verdict =
        judge_exits({{front, root}, {late, root}, {low, root}, {back, root}, {high, root}});
    EXPECT_FALSE(verdict.separate);
    EXPECT_THAT(verdict.ends, testing::ElementsAre(high, low, late, front));
}

/// A blob on ten wires of each plane. Its one point lies at a `z` that has nothing to do with them.
BlobSketch blob_at(int tick, int first_w_wire, double z)
{
    // The u and v wires are the same in every blob, so only ticks and w wires decide whether two
    // blobs touch. The point serves the distance test alone.
    return {.points = {{0, 0, z}},
            .ticks = IndexRange{tick, tick + 4},
            .wires = {{{{0, 10}, {0, 10}, {first_w_wire, first_w_wire + 10}}}}};
}

TEST(Pieces, AreBlobsThatTouchInWiresOrComeClose)
{
    // Entry i of `pieces` is the piece of blob i. Points 100 mm apart are beyond the cut of 50, so
    // those rows depend on wires: ranges ending at 10 and starting at 14 leave 4 wires between.
    // Rows with ticks 40 apart depend on distance, where 50 is too far and 49 is not. In the
    // chain, blobs 0 and 2 are 98 mm apart and are joined through blob 3.
    const struct {
        const char* what;
        std::vector<BlobSketch> blobs;
        std::vector<int> pieces;
    } cases[] = {
        {"no blob", {}, {}},
        {"same slice, 4 wires between", {blob_at(0, 0, 0), blob_at(0, 14, 100)}, {0, 0}},
        {"same slice, 5 wires between", {blob_at(0, 0, 0), blob_at(0, 15, 100)}, {0, 1}},
        {"next slice, 1 wire between", {blob_at(0, 0, 0), blob_at(4, 11, 100)}, {0, 0}},
        {"next slice, 2 wires between", {blob_at(0, 0, 0), blob_at(4, 12, 100)}, {0, 1}},
        {"one slice skipped", {blob_at(0, 0, 0), blob_at(8, 11, 100)}, {0, 0}},
        {"two slices skipped", {blob_at(0, 0, 0), blob_at(12, 0, 100)}, {0, 1}},
        {"nothing goes on in between",
         {blob_at(0, 0, 0), blob_at(4, 50, 100), blob_at(8, 0, 200)},
         {0, 1, 0}},
        {"something else goes on in between",
         {blob_at(0, 0, 0), blob_at(0, 50, 100), blob_at(4, 50, 200), blob_at(8, 0, 300)},
         {0, 1, 1, 2}},
        {"at the cut", {blob_at(0, 0, 0), blob_at(40, 0, 50)}, {0, 1}},
        {"a chain within the cut, numbered by first blob",
         {blob_at(120, 0, 0), blob_at(0, 0, 500), blob_at(80, 0, 98), blob_at(40, 0, 49)},
         {0, 1, 0, 0}},
    };
    for (const auto& [what, blobs, pieces] : cases) {
        HandMade event;
        EXPECT_EQ(Separate_2(&event.add(blobs), 50), pieces) << what;
    }

    HandMade event;
    // With 6 ticks to a slice, tick 12 is two slices on and only one is skipped, so the pair that
    // came apart above now holds together.
    EXPECT_THAT(Separate_2(&event.add({blob_at(0, 0, 0), blob_at(12, 0, 100)}), 50, 6), testing::Each(0));
}

} // namespace
