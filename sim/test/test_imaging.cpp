/*
 * Checks the imaging end to end: scenes of a few segments are imaged on a test anode, and the
 * resulting tables are examined directly or after conversion to clusters and blobs. The cases
 * cover continuity and charge of tracks, breaks at dead wires, shared and lost charge, and ghosts.
 * Expected values are worked out by hand from the default readout, so a change to those defaults
 * breaks them.
 */
#include "KorvexSim/Imaging.h"

#include "KorvexImg/Projection2D.h"
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"

#include <numeric>

namespace Korvex::Sim {
namespace {

using Test::anode;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

const IAnodeFace& face()
{
    return *anode()->face(0);
}

std::size_t count_clusters(const ICluster::pointer& cluster)
{
    return Img::Projection2D::get_geom_clusters(cluster->graph()).size();
}

std::size_t count_live_clusters(const Scene& scene)
{
    return count_clusters(Aux::live_cluster(image(face(), scene), *anode()));
}

double sum(const std::vector<float>& values)
{
    // The initial value 0.0 makes the sum run in double, although the values are float.
    return std::accumulate(values.begin(), values.end(), 0.0);
}

/// The middle of a blob, from the example job's drift speed and time offset.
Point middle_of(const IBlob& blob, int drift_sign)
{
    const std::vector<Point> ring = blob.face()->raygrid().ring_points(blob.shape().corners());
    Point middle = std::accumulate(ring.begin(), ring.end(), Point{}) / static_cast<double>(ring.size());
    // Undoes the imager's arrival time for the middle of the slice. Times are in ns here: 1600000
    // is the offset of 1600 us, and 0.001101 mm per ns the drift speed.
    middle[0] = drift_sign * (blob.slice()->start() + blob.slice()->span() / 2 - 1600000) * 0.001101;
    return middle;
}

TEST(Imaging, ATrackInAnyDirectionIsOneClusterAlongItsLineWithAllItsCharge)
{
    const double c = std::cos(1.0472);
    const double s = std::sin(1.0472);
    const Vector directions[] = {{1, 0, 0},  {0, 1, 0},    {0, 0, 1}, {0, c, s},
                                 {0, c, -s}, {0.01, 1, 1}, {1, 2, 3}, {-3, 1, -1}};
    for (const auto& [number, drift_sign] : {std::pair{0, 1}, {1, -1}}) {
        const IAnodePlane::pointer detector = anode(number, drift_sign);
        for (const Vector& direction : directions) {
            for (const double width : {0.0, 7.0}) {
                SCOPED_TRACE(testing::Message() << direction << " width " << width << " face " << number);
                const Point from{drift_sign * 1000.0, -300, 5000};
                const Point to = from + direction.norm() * 800;
                const auto event = image(*detector->face(number), {.segments = {{from, to, 7, 1000, width}}});

                EXPECT_EQ(count_clusters(Aux::live_cluster(event, *detector)), 1);
                EXPECT_THAT(event.live.blob.truth, Each(7));
                EXPECT_NEAR(sum(event.live.blob.charge), 800e3, 1);
                // Each of the three planes records the full 800 mm * 1000 per mm.
                EXPECT_NEAR(sum(event.live.activity.value), 3 * 800e3, 3);
                const IBlobSet::pointer set = Aux::live_blobs(event, *detector);
                // The cross product with a unit vector is the distance of the blob's middle from
                // the track's line.
                for (const IBlob::pointer& blob : set->blobs())
                    EXPECT_LT((middle_of(*blob, drift_sign) - from).cross(direction.norm()).magnitude(), 5);
            }
        }
    }
}

TEST(Imaging, ATrackBreaksWhereTwoPlanesAreDead)
{
    const Point a{500, 0, 3000};
    const Point b{900, 300, 3500};
    // Kills the wires of all three planes over the middle tenth of the track.
    Scene scene{{{a, b}}, dead_wires_over(face(), a + (b - a) * 0.45, a + (b - a) * 0.55)};
    EXPECT_EQ(count_live_clusters(scene), 2);

    // The entries are in plane order, so this revives plane 0. Two dead planes still hide the
    // charge, and now cross in one dead region.
    scene.dead_wires.erase(scene.dead_wires.begin());
    EXPECT_EQ(count_live_clusters(scene), 2);
    const Aux::EventTables event = image(face(), scene);
    EXPECT_EQ(count_clusters(Aux::dead_cluster(event, *anode())), 1);
    EXPECT_EQ(event.dead.slice.start.back() + event.dead.slice.span.back(), 2400 * 2000);

    // The w wire over z = 3250 reports that it is dead, and no charge.
    const auto& activity = event.live.activity;
    std::vector<std::pair<int, float>> reports;
    for (std::size_t row = 0; row < activity.channel.size(); ++row) {
        if (activity.channel[row] == 4800 + 1083)
            reports.emplace_back(activity.slice[row], activity.uncertainty[row]);
    }
    EXPECT_THAT(reports, ElementsAre(std::pair{0, 1e12F}, std::pair{2399, 1e12F}));

    // Only plane 1 stays dead; the other two see the track whole, and no dead region is left.
    scene.dead_wires.pop_back();
    EXPECT_EQ(count_live_clusters(scene), 1);
    EXPECT_THAT(image(face(), scene).dead.blob.slice, IsEmpty());
}

TEST(Imaging, ChargesThatShareAPlaceShareABlobAndThoseOutsideAreLost)
{
    const Point here{100, 0, 1000};
    const Point beside{100, 1200, 1000};
    const Point late{3600, 0, 1000};
    // The dots at `here` merge: 10 + 30 = 40, labelled 2 for the larger share. `beside` is off the
    // face, and `late` drifts 3600 mm, arriving near slice 2435 of 2400.
    const auto event =
        image(face(), {{{here, here, 1, 10}, {here, here, 2, 30}, {beside, beside}, {late, late}}});
    EXPECT_THAT(event.live.blob.truth, ElementsAre(2));
    EXPECT_THAT(event.live.blob.charge, ElementsAre(40));
}

TEST(Imaging, GhostsAppearOnRequestWhereUnrelatedWiresCross)
{
    // Each dot lies on one of the three wires that cross at y = 0, z = 3000.
    Scene scene;
    // All dots share x = 100 and thus a slice, without which their wires could not combine.
    for (const Point& dot : {Point{100, 100, 3173.2}, Point{100, 250, 2567}, Point{100, 900, 3000}})
        scene.segments.push_back({dot, dot});
    EXPECT_THAT(image(face(), scene).live.blob.truth, Not(Contains(ghost)));

    scene.ghosts = true;
    const Aux::EventTables event = image(face(), scene);
    // Ghosts are appended after the real blobs of a slice, so the ghost is the last row, and the
    // last blob below.
    ASSERT_THAT(event.live.blob.truth, ElementsAre(0, 0, 0, ghost));
    const Point middle = middle_of(*Aux::live_blobs(event, *anode())->blobs().back(), 1);
    EXPECT_LT(distance(middle, {100, 0, 3000}), 4);
}

} // namespace
} // namespace Korvex::Sim
