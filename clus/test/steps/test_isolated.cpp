/*
 * Runs the step that gathers isolated clusters and compares which lettered clusters end up
 * together. Small clusters, called crumbs here, are placed at chosen distances beside a long
 * track, mostly in pairs of cases around a limit. Other cases vary the shape of a cluster, which
 * decides whether it is taken as small or as a track of its own. The last two tests look at the
 * merged cluster itself: the order of its points, the record of where each blob came from, and
 * input whose length is zero.
 */
#include "steps/Lettered.h"
#include "support/Clouds.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace testing;
using PointCloud::Facade::clustering_isolated;

namespace {

const Dots big = flat.line(0, 900);

/// A small cluster at some distance from the big one.
Dots crumb(double side)
{
    return flat.line(400, 430, 0, side);
}

TEST(IsolatedStep, AttachesSmallClusters)
{
    // A big cluster reaches between 795 and 805. The crumb at 260 is 240 from the track at 500,
    // and so goes there. Crumbs at 828 and 876 follow in steps of 48, though beyond reach of the
    // big one, while a step of 52 is too long. Leftover crumbs gather across 495 but not 505.
    expect_outcomes(
        clustering_isolated,
        {{"within reach of a big one", "AB", {big, crumb(795)}},
         {"out of reach", "A B", {big, crumb(805)}},
         {"the nearer big one wins", "A BC", {big, flat.line(200, 600, 0, 500), crumb(260)}},
         {"neighbours follow one by one", "ABCD", {big, crumb(780), crumb(828), crumb(876)}},
         {"too far to follow", "AB C", {big, crumb(780), crumb(832)}},
         {"two attached ones tie nothing", "AC BD", {big, flat.line(0, 800, 0, 500), crumb(230), crumb(270)}},
         {"the rest gather", "ABC", {crumb(0), crumb(990), crumb(495)}},
         {"too far to gather", "A B", {crumb(0), crumb(505)}}});
}

TEST(IsolatedStep, TakesShortClustersAndSpraysForSmall)
{
    const auto spray = [](double longest) {
        return one_cluster(
            {flat.line(0, longest, 0, 100), flat.line(0, 90, 200, 250), flat.line(300, 390, -100, 400)});
    };
    // Two pieces of 150 with a gap between them. Neither is long, but they lie on one line, unlike
    // those of the spray.
    const Dots dashed = one_cluster({flat.line(0, 150, 0, 100), flat.line(300, 450, 0, 100)});
    expect_outcomes(clustering_isolated, {{"short", "AB", {big, flat.line(0, 190, 0, 100)}},
                                          {"not short", "A B", {big, flat.line(0, 205, 0, 100)}},
                                          {"a spray of short pieces", "AB", {big, spray(180)}},
                                          {"one piece is long", "A B", {big, spray(220)}},
                                          {"short pieces in a line are a track", "A B", {big, dashed}}});
}

TEST(IsolatedStep, JoinsABigClusterThatHugsALongerOne)
{
    // Runs beside the big track at a distance of 20, then turns away from it up to the given side,
    // which sets how much of it strays.
    const auto hook = [](double along, double side) {
        return polyline({flat(0, 0, 20), flat(along, 0, 20), flat(along, 0, side)});
    };
    // Hugging ends between 28 and 32, and the share that may stray lies between 11 % and 14 %. A
    // straight cluster stays apart from about 600 on, a bent one does not. In the last case C is
    // 25 from both A and B. It goes to the longer A and does not draw B in.
    expect_outcomes(clustering_isolated,
                    {{"close by", "AB", {flat.line(0, 400, 0, 28), big}},
                     {"not close", "A B", {flat.line(0, 400, 0, 32), big}},
                     {"11 % stray", "AB", {big, hook(300, 214)}},
                     {"14 % stray", "A B", {big, hook(300, 232)}},
                     {"straight, but not long", "AB", {big, flat.line(0, 580, 0, 20)}},
                     {"long and straight", "A B", {big, flat.line(0, 620, 0, 20)}},
                     {"long and bent", "AB", {big, hook(700, 150)}},
                     {"hugs only once", "AC B", {big, flat.line(0, 800, 0, 50), flat.line(0, 400, 0, 25)}}});
}

TEST(IsolatedStep, RecordsTheSourceOfEachBlobInChildOrder)
{
    HandMade event;
    event.add(blob_per_point({flat(0, 0, 300), flat(3, 0, 300)}));
    const Cluster& loner = event.add(blob_per_point({flat(4000)}));
    event.add(blob_per_point(big));
    event.add(blob_per_point({flat(0, 0, -300)}));
    clustering_isolated(event.grouping());

    // The loner keeps its place and its identity, and the merged cluster is appended after it.
    ASSERT_THAT(event.grouping().children(), ElementsAre(&loner, _));
    EXPECT_FALSE(loner.node()->value.local_pcs().contains("perblob"));

    // Sources are numbered by their order among the merged clusters alone, so the loner uses up no
    // number: two blobs from 0, one per point of the big track from 1, and a last one from 2.
    std::vector<int> sources{0, 0};
    sources.insert(sources.end(), big.size(), 1);
    sources.push_back(2);
    const Cluster& merged = *event.grouping().children().back();
    EXPECT_EQ(values<int>(merged.node()->value.local_pcs().at("perblob"), "isolated"), sources);
    EXPECT_EQ(merged.point3d(0), flat(0, 0, 300));
    EXPECT_EQ(merged.point3d(2), big.front());
}

TEST(IsolatedStep, GathersClustersWithoutLength)
{
    HandMade event;
    for (const double along : {0, 100}) {
        // Empty ticks and wires give the blob a position but no extent, which makes the length
        // zero.
        const BlobSketch blob{
            .points = {flat(along)}, .ticks = IndexRange{}, .wires = std::array<IndexRange, 3>{}};
        ASSERT_EQ(event.add({blob}).get_length(), 0);
    }
    clustering_isolated(event.grouping());

    ASSERT_EQ(event.grouping().nchildren(), 1u);
    // The points keep the order in which their clusters were added.
    EXPECT_EQ(event.grouping().children()[0]->point3d(0), flat(0));
    EXPECT_EQ(event.grouping().children()[0]->npoints(), 2);
}

} // namespace
