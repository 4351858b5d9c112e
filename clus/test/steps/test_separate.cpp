#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Scene.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

/// Cosmic rays from the top of the detector to its bottom, in a zigzag in which each crosses the next.
std::vector<Sim::Segment> crossing_rays(std::size_t count)
{
    std::vector<Sim::Segment> rays;
    for (double z = 2000, slant = 805; rays.size() < count; z += 1127, slant = -slant)
        rays.push_back({{800, 1150, z - slant}, {1600, -1150, z + slant}});
    return rays;
}

TEST(Separation, CrossingRaysComeOutOneByOne)
{
    for (const auto& [count, face] : {std::pair{1u, 0}, {2u, 0}, {2u, 1}, {4u, 0}}) {
        SCOPED_TRACE(testing::Message() << count << " rays on face " << face);
        const std::vector<Sim::Segment> rays = crossing_rays(count);
        const Scene scene(rays, {.params = {.face = face}});
        ASSERT_EQ(scene.nclusters(), 1u);
        const std::size_t nblobs = scene.nblobs();

        clustering_separate(scene.live(), true);
        EXPECT_EQ(scene.nclusters(), count);
        EXPECT_EQ(scene.nblobs(), nblobs);
        std::set<const Cluster*> clusters;
        for (const Sim::Segment& ray : rays) {
            EXPECT_TRUE(scene.together(ray.from, ray.to));
            EXPECT_TRUE(scene.cluster_at(ray.from).sanity());
            clusters.insert(&scene.cluster_at(ray.from));
        }
        EXPECT_EQ(clusters.size(), count);
    }
}

TEST(Separation, StopsAfterFourCutsAndLeavesTheRestInPieces)
{
    const std::vector<Sim::Segment> rays = crossing_rays(5);
    const Scene scene(rays);
    clustering_separate(scene.live(), true);
    const auto is_whole = [&](const Sim::Segment& ray) { return scene.together(ray.from, ray.to); };
    EXPECT_EQ(std::ranges::count_if(rays, is_whole), 4);
}

bool gets_cut(const std::vector<BlobSketch>& blobs)
{
    HandMade event;
    const auto lifetime = event.add(blobs).lifetime();
    clustering_separate(event.grouping(), false);
    return lifetime.expired();
}

/// Two bars that cross, with too few exits to be cut for those. The longer one is `angle` off the vertical,
/// towards the beam, and the other runs along the drift.
struct Cross {
    bool from_top;
    double angle;
    double length = 1005;
    double breadth = 0.1; ///< the second spread over the first
    double gap = 0;       ///< between the bars

    std::vector<BlobSketch> blobs() const
    {
        const Vector down{0, -std::cos(radians({angle})), std::sin(radians({angle}))};
        const Point upper{1200, from_top ? 1016. : 1015., 3000};
        const Point crossing = upper + down * 350 + down.cross(drift_dir) * gap;
        const Vector half = drift_dir * (350 * std::cbrt(breadth));
        return {sticks({{upper, upper + down * 700}}, length / 2, 1.9),
                sticks({{crossing - half, crossing + half}}, length / 2, 1.9, 10000)};
    }
};

TEST(Separation, ALongerOrBroaderClusterMayLieNearerToTheBeamAndStillBeCut)
{
    // Each row is cut just within its limits, and is spared just beyond any one of them.
    const Cross rows[] = {
        {true, 16, 1000},       {true, 33, 1600},       {true, 40, 2600},        {true, 65, 3600},
        {false, 4, 1700},       {false, 25, 2100},      {false, 28, 2700},       {false, 35, 3300},
        {true, 45, 1000, 0.75}, {true, 40, 1000, 0.55}, {false, 30, 1000, 0.55}, {true, 40, 1200, 0.2, 101},
    };
    for (const Cross& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << &row - rows);
        const Cross within{row.from_top, row.angle - 0.1, row.length + 2, row.breadth + 0.01, row.gap};
        const auto cut_with = [&](double Cross::*what, double change) {
            Cross twin = within;
            twin.*what += change;
            return gets_cut(twin.blobs());
        };
        EXPECT_TRUE(gets_cut(within.blobs()));
        EXPECT_FALSE(cut_with(&Cross::angle, 0.2));
        EXPECT_FALSE(cut_with(&Cross::length, -4));
        EXPECT_FALSE(row.breadth > 0.1 && cut_with(&Cross::breadth, -0.02));
        EXPECT_FALSE(row.gap > 0 && cut_with(&Cross::gap, -2));
    }
}

TEST(Separation, AThinClusterIsCutOnlyForItsExitsAndNotIfVeryLong)
{
    const auto thin = [](double branch, double length) {
        const Point fork{1200, 0, 3000};
        return sticks({{{800, 1100, 3000}, {1600, -1100, 3000}}, {fork, fork + beam_dir * branch}}, length,
                      1.9);
    };
    EXPECT_TRUE(gets_cut({thin(210, 5998)}));
    EXPECT_FALSE(gets_cut({thin(210, 6002)}));
    EXPECT_FALSE(gets_cut({thin(190, 5998)}));
}

/// A vertical track from the top, and a branch that makes it look composite.
std::vector<BlobSketch> branched_track(double z, double branch_length = 400)
{
    const Point fork{1000, 600, z};
    return beads({{{1000, 1020, z}, {1000, -100, z}}, {fork, fork + drift_dir * branch_length}}, 1.4);
}

TEST(Separation, ReadsTheDeadWiresOfTheEventsFace)
{
    // Planes u and v see this blob on the track, so it is the track's ghost if its w wire is dead.
    const Point ghost{1000, 300, 3200};
    for (const int face : {0, 1}) {
        for (const int dead_face : {0, 1}) {
            HandMade event({.params = {.face = face}});
            event.grouping().get_dead_winds(dead_face, 2)[wire_under(ghost, 2)] = {0, 2000};
            event.add(event.add(branched_track(3000)), {.points = {ghost}});

            clustering_separate(event.grouping(), true);
            EXPECT_EQ(event.grouping().nchildren(), face == dead_face ? 2u : 3u) << face << ' ' << dead_face;
        }
    }
}

TEST(Separation, TakesTheLongestFirstAndEqualOnesInChildOrder)
{
    // A shift by 600 mm is a whole number of wires in every plane.
    HandMade event;
    for (const auto& [z, branch_length] :
         {std::pair{4200., 400.}, {3000., 400.}, {4800., 500.}, {3600., 400.}})
        event.add(branched_track(z, branch_length));
    const std::vector<Cluster*> before = event.grouping().children();
    ASSERT_EQ(before[0]->get_length(), before[1]->get_length());
    ASSERT_EQ(before[0]->get_length(), before[3]->get_length());

    clustering_separate(event.grouping(), false);
    std::vector<double> order;
    for (const Cluster* cluster : event.grouping().children())
        order.push_back(cluster->point3d(0).z());
    EXPECT_THAT(order, testing::ElementsAre(4800, 4800, 4200, 4200, 3000, 3000, 3600, 3600));
}

} // namespace
