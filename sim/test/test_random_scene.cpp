/*
 * Checks that imaging a random scene gives the expected live and dead clusters on two anode faces,
 * and that asking for blips only adds segments at the end. Both tests pass `random_scene` the same
 * leading arguments and judge the tables from `image` by the truth labels of the live blobs.
 */
#include "KorvexSim/RandomScene.h"

#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"

#include <set>

namespace Korvex::Sim {
namespace {

using Test::anode;

TEST(RandomScene, IsAValidEventWithVertexCosmicsGhostsAndDeadRegionsOnEitherSide)
{
    for (const auto& [number, drift_sign] : {std::pair{0, 1}, {1, -1}}) {
        const IAnodePlane::pointer detector = anode(number, drift_sign);
        // The anode's number doubles as the face index, so each pass images a different face.
        const IAnodeFace& face = *detector->face(number);
        const Aux::EventTables event = image(face, random_scene(face, 1, 5, 6));

        EXPECT_EQ(Aux::live_cluster(event, *detector)->ident(), 5);
        EXPECT_THAT(std::set(event.live.blob.truth.begin(), event.live.blob.truth.end()),
                    testing::IsSupersetOf({ghost, 0, 1, 2, 3, 4, 5, 6}));
        EXPECT_FALSE(Aux::dead_cluster(event, *detector)->graph().edges().empty());
    }
}

TEST(RandomScene, BlipsAreShortDepositsDrawnAfterAllElse)
{
    const IAnodeFace& face = *anode()->face(0);
    const Scene plain = random_scene(face, 1, 5, 6);
    const Scene scene = random_scene(face, 1, 5, 6, 50);
    // Fatal, as the loops below index `scene.segments` by the plain size and `*labels.begin()`
    // needs at least one blip.
    ASSERT_EQ(scene.segments.size(), plain.segments.size() + 50);
    for (std::size_t i = 0; i < plain.segments.size(); ++i) {
        EXPECT_EQ(scene.segments[i].from, plain.segments[i].from);
        EXPECT_EQ(scene.segments[i].to, plain.segments[i].to);
    }
    std::set<int> labels;
    for (std::size_t i = plain.segments.size(); i < scene.segments.size(); ++i) {
        const Segment& blip = scene.segments[i];
        EXPECT_THAT(distance(blip.from, blip.to), testing::AllOf(testing::Ge(1), testing::Le(5)));
        labels.insert(blip.truth);
    }
    // As many labels as blips means that no two blips share one. The lowest is 13, on which the
    // cut `truth > 12` below relies.
    EXPECT_EQ(labels.size(), 50);
    EXPECT_EQ(*labels.begin(), 13);

    // Nearly all lie where two live planes see them.
    const Aux::EventTables event = image(face, scene);
    std::set<int> seen;
    for (const int truth : event.live.blob.truth) {
        if (truth > 12) seen.insert(truth);
    }
    EXPECT_GE(seen.size(), 45);
}

} // namespace
} // namespace Korvex::Sim
