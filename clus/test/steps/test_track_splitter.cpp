/*
 * Runs `Separate_1` on a straight beaded track with extra blobs and checks which resulting cluster
 * those blobs land in. `Cut` builds the event, makes the call and keeps the returned clusters;
 * `Holder` names their positions in that list. Many cases come in pairs that differ slightly and
 * end differently, which pins a limit of the splitter between two values.
 */
#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

// A vertical track at one time. Planes u and v see on it whatever lies beside it at that time, so for such a
// blob plane w alone decides.
constexpr Point top{1000, 400, 3000};
constexpr Point middle{1000, 0, 3000};
constexpr Point bottom{1000, -400, 3000};
constexpr double step = 1.4;

/// A cluster of a track down to `bottom` and some more blobs, after the splitter has been at it.
struct Cut {
    explicit Cut(const std::vector<BlobSketch>& more, const HandMadeOptions& options = {},
                 const std::vector<Point>& ends = {top}, const Point& start = top)
        : event(options)
    {
        Cluster& cluster = event.add(beads({{start, bottom}}, step));
        // Counted before the extra blobs go in, because `shares` subtracts it.
        ntrack = cluster.nchildren();
        for (const BlobSketch& blob : more)
            event.add(cluster, blob);

        const auto dead = [&](int plane) { return event.grouping().get_dead_winds(0, plane); };
        made = Separate_1(false, &cluster, {}, ends, dead(0), dead(1), dead(2), cluster.get_length());
        EXPECT_THAT(event.grouping().children(), testing::UnorderedElementsAreArray(made));
    }

    /// How many blobs the track has gained, and how many each of the other clusters holds.
    std::vector<std::size_t> shares() const
    {
        std::vector<std::size_t> counts;
        for (const Cluster* cluster : made)
            counts.push_back(cluster->nchildren());
        // The count is unsigned: a track that lost blobs would wrap round to a huge number and
        // still fail a comparison with a small one.
        counts.at(0) -= ntrack;
        return counts;
    }

    /// The position in `made` of the cluster that holds a point; -1 if none does.
    int holder_of(const Point& point) const
    {
        const auto found = std::ranges::find_if(
            made, [&](const Cluster* cluster) { return cluster->get_closest_dis(point, 1e-6) < 1e-6; });
        return found == made.end() ? -1 : static_cast<int>(found - made.begin());
    }

    HandMade event;
    std::size_t ntrack;
    std::vector<Cluster*> made;
};

// Unscoped so that its values compare with the int from `holder_of`: -1 for a point in none of the
// clusters, then 0, 1 and 2 as positions in `made`.
enum Holder { nobody = -1, track, rest, apart };

TEST(TrackSplitter, TakesWhatTwoPlanesSeeOnThePathUnlessTheThirdObjects)
{
    // A dead wire begins at x = -1e6 by default, so ending it there leaves it no width.
    constexpr double never = -1e6;
    constexpr double always = 1e6;
    // Sideways in x the limit lies between 14.5 and 15.5 at mid-height, but between 20.5 and 21.5
    // at the height of `top`. Along z it lies between 23.5 and 24.5, and a dead w wire raises it
    // to between 99 and 101. With 999 the dead range stops 1 mm short of the track's x of 1000.
    const struct {
        Vector offset;
        double dead_until;
        Holder holder;
    } cases[] = {
        {{14.5, 0, 0}, never, track}, {{15.5, 0, 0}, never, apart},   {{0, 0, 23.5}, never, track},
        {{0, 0, 24.5}, never, apart}, {{0, 0, 99}, always, track},    {{0, 0, 101}, always, nobody},
        {{0, 0, 101}, 999, rest},     {{20.5, 400, 0}, never, track}, {{21.5, 400, 0}, never, apart},
    };
    for (const auto& [offset, dead_until, holder] : cases) {
        const Point point = middle + offset;
        const DeadWire wire{.plane = 2, .wire = wire_under(point, 2), .xend = dead_until};
        const Cut cut({{.points = {point}}}, {.dead_wires = {wire}});
        EXPECT_EQ(cut.holder_of(point), holder) << offset;
    }
}

TEST(TrackSplitter, TakesABlobThatIsMostlyOnThePathOrNarrowAndPartlyOnIt)
{
    // At 25 wires 11 of 20 points on the path are enough and exactly half is not; at 24 wires 6
    // suffice and 5 do not.
    const struct {
        int on_path_of_20, wires;
        Holder holder;
    } cases[] = {{11, 25, track}, {10, 25, rest}, {6, 24, track}, {5, 24, rest}};
    for (const auto& [on_path, wires, holder] : cases) {
        const Point far = middle + Vector{200, 0, 0};
        // The three widths add up to `wires`: 25 gives 8 + 8 + 9.
        BlobSketch blob{.points = std::vector(20, far), .wires = {{{{0, 8}, {0, 8}, {0, wires - 16}}}}};
        // Fills from the front, so the last point stays at `far` and `holder_of(far)` can find the
        // blob.
        std::fill_n(blob.points.begin(), on_path, middle + Vector{10, 0, 0});
        EXPECT_EQ(Cut({blob}).holder_of(far), holder) << on_path << " points, " << wires << " wires";
    }
}

TEST(TrackSplitter, KeepsDebrisApartFromTheRemainder)
{
    const auto beside = [](double gap, double length) {
        return Ray{middle + Vector{gap, -length / 2, 0}, middle + Vector{gap, length / 2, 0}};
    };
    const auto outward = [](double from, double to) {
        return Ray{middle + Vector{from, 0, 0}, middle + Vector{to, 0, 0}};
    };
    // The first point of `debris` must land in `apart`, while all blobs of `twin` go to `rest`.
    // For example, a piece 280 long is debris at a gap of 49 but not at 51, and one 320 long at 24
    // but not at 26.
    const struct {
        const char* what;
        std::vector<Ray> debris, twin;
    } cases[] = {
        {"short and near", {beside(49, 280)}, {beside(51, 280)}},
        {"long and nearer", {beside(24, 320)}, {beside(26, 320)}},
        {"long and mostly near", {beside(24, 320), outward(24, 165)}, {beside(24, 320), outward(24, 175)}},
        {"short and mostly near", {outward(30, 127)}, {outward(30, 133)}},
        {"far from a piece in line",
         {outward(30, 90), outward(245, 400)},
         {outward(30, 90), outward(235, 400)}},
        {"too short to be in line",
         {outward(30, 70), outward(200, 400)},
         {outward(30, 90), outward(200, 400)}},
        {"not in line", {outward(30, 90), beside(200, 200)}, {outward(30, 90), outward(200, 400)}},
    };
    for (const auto& [what, debris, twin] : cases) {
        EXPECT_EQ(Cut(beads(debris, step)).holder_of(debris[0].first), apart) << what;
        const std::vector<BlobSketch> blobs = beads(twin, step);
        EXPECT_THAT(Cut(blobs).shares(), testing::ElementsAre(0, blobs.size())) << what;
    }
}

TEST(TrackSplitter, APieceThatContinuesTheTrackRejoinsItForGood)
{
    // The walk along a track stops at a kink of more than 30 degrees.
    const auto down = [](Degrees slant, double length) {
        // Tilted from straight down towards +x. The track from `slanted` runs at 20 degrees, so a
        // piece at 52 kinks by 32, just enough to stop the walk at `bottom`.
        return Vector{std::sin(radians(slant)), -std::cos(radians(slant)), 0} * length;
    };
    const Point slanted = bottom - down(20_deg, 1200);
    const struct {
        const char* what;
        Point start;
        Vector joins, twin;
    } cases[] = {
        {"flat and short", top, {0, 0, 500}, {0, 0, 550}},
        {"flat enough", top, {10, 0, 400}, {35, 0, 400}},
        {"nearly straight on", slanted, down(52_deg, 250), down(62_deg, 250)},
        {"straight on and short", slanted, down(52_deg, 250), down(52_deg, 450)},
    };
    for (const auto& [what, start, joins, twin] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Cut(beads({{bottom, bottom + twin}}, step), {}, {start}, start).holder_of(bottom + twin),
                  rest);

        const std::vector<BlobSketch> piece = beads({{bottom, bottom + joins}}, step);
        const Cut cut(piece, {}, {start}, start);
        // The remainder stays in the list even without blobs, hence the 0. A failure must end the
        // test here, since the next lines index `made`.
        ASSERT_THAT(cut.shares(), testing::ElementsAre(piece.size(), 0));
        EXPECT_TRUE(cut.made[track]->sanity());
        EXPECT_EQ(cut.holder_of(bottom + joins), track);

        clustering_protect_overclustering(cut.event.grouping());
        // Counted over the grouping, because `made` only records what the splitter returned before
        // this later step ran.
        std::size_t nblobs = 0;
        for (const Cluster* cluster : cut.event.grouping().children())
            nblobs += cluster->nchildren();
        EXPECT_EQ(nblobs, cut.ntrack + piece.size());
    }
}

TEST(TrackSplitter, ChoosesAmongTheEndsThatItIsOffered)
{
    // The track has a rival, too far aside for a walk to stray onto. The rival's upper end is offered.
    const auto upright = [](double length) {
        return Ray{{1400, length / 2, 3000}, {1400, -length / 2, 3000}};
    };
    // `track` means that the rival's tip went to the first cluster. `bottom` stands first among
    // the ends, so it is not their order that lets the tip win.
    const struct {
        const char* what;
        Ray rival;
        double spacing;
        bool offer_bottom;
        Holder holder;
    } cases[] = {
        {"the upper end comes first", upright(1200), step, true, track},
        {"unless it is sparse", upright(1200), 2.1, true, rest},
        {"and another is dense", upright(1200), 2.1, false, track},
        {"or it lies askew", {{1200, 600, 3000}, {1800, 400, 3000}}, step, true, rest},
        {"or leads only a short way", upright(200), step, true, rest},
    };
    for (const auto& [what, rival, spacing, offer_bottom, holder] : cases) {
        const Point tip = rival.first;
        const std::vector<Point> ends = offer_bottom ? std::vector{bottom, tip} : std::vector{tip};
        EXPECT_EQ(Cut(beads({rival}, spacing), {}, ends).holder_of(tip), holder) << what;
    }
}

TEST(TrackSplitter, NeedsAnEndAndOtherwiseChangesNothing)
{
    HandMade event;
    Cluster& cluster = event.add(beads({{top, bottom}}, 10));
    // 800 is the track's length, from 400 down to -400. The throw has to come before any change,
    // as the same cluster must still be the only child.
    EXPECT_THROW(Separate_1(true, &cluster, {}, {}, {}, {}, {}, 800), std::out_of_range);
    EXPECT_THAT(event.grouping().children(), testing::ElementsAre(&cluster));
}

} // namespace
