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
        const IAnodeFace& face = *detector->face(number);
        const Aux::EventTables event = image(face, random_scene(face, 1, 5, 6));

        EXPECT_EQ(Aux::live_cluster(event, *detector)->ident(), 5);
        EXPECT_THAT(std::set(event.live.blob.truth.begin(), event.live.blob.truth.end()),
                    testing::IsSupersetOf({ghost, 0, 1, 2, 3, 4, 5, 6}));
        EXPECT_FALSE(Aux::dead_cluster(event, *detector)->graph().edges().empty());
    }
}

} // namespace
} // namespace Korvex::Sim
