/*
 * Merges or hand-builds clusters whose points fall into separate groups, runs
 * clustering_protect_overclustering on them and checks which blobs end up together. One test
 * varies the face and the dead wires around a gap, and the other follows single blobs through a
 * split.
 */
#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/HandMade.h"
#include "support/Scene.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

TEST(OverclusteringProtection, SplitsAtAnEmptyGapButNotAtDeadWires)
{
    const auto at = [](double along) { return Point{1000, 0, 3000} + Vector{0.48, 0.6, 0.64} * along; };
    for (const int face : {0, 1}) {
        for (const bool dead : {false, true}) {
            SCOPED_TRACE(testing::Message() << "face " << face << ", dead " << dead);
            SceneOptions options{.params = {.face = face}};
            if (dead) options.dead_stretches = {{at(400), at(550)}};
            const Scene scene({{at(0), at(400)}, {at(550), at(950)}}, options);
            ASSERT_EQ(scene.nclusters(), 2u);
            const std::size_t nblobs = scene.nblobs();

            Cluster& joined = scene.cluster_at(at(0));
            Cluster* other = &scene.cluster_at(at(950));
            // The blobs move over before their old cluster is destroyed, so `joined` holds both
            // tracks, with 150 mm between them.
            joined.take_children(*other);
            scene.live().destroy_child(other);
            const auto lifetime = joined.lifetime();

            clustering_protect_overclustering(scene.live());
            EXPECT_EQ(scene.nclusters(), dead ? 1u : 2u);
            EXPECT_EQ(lifetime.expired(), !dead) << "a whole cluster stays the one that it was";
            EXPECT_TRUE(scene.together(at(0), at(400)) && scene.together(at(550), at(950)));
            EXPECT_EQ(scene.nblobs(), nblobs);
        }
    }
}

TEST(OverclusteringProtection, ABlobGoesWithItsLastPointOrElseWithTheFirstBlobThatHasAny)
{
    const Point here{1000, 0, 3000};
    const Point there{1000, 0, 3500};
    HandMade event;
    // The list is copied because the step replaces the cluster that it comes from. Blob 1 has
    // points in both places, and its last one takes it to blob 4. Blobs 0 and 3 have no points and
    // follow blob 1, so blob 2 is left alone.
    const std::vector<Blob*> blobs =
        event.add({{}, {.points = {here, there}}, {.points = {here}}, {}, {.points = {there}}}).children();
    const Cluster& empty = event.add({});

    clustering_protect_overclustering(event.grouping());
    const std::vector<Cluster*>& clusters = event.grouping().children();
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[0], &empty);
    EXPECT_THAT(clusters[1]->children(), testing::ElementsAre(blobs[2]));
    EXPECT_THAT(clusters[2]->children(), testing::ElementsAre(blobs[0], blobs[1], blobs[3], blobs[4]));
}

} // namespace
