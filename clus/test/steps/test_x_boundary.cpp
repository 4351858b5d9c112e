/*
 * Checks where `clustering_examine_x_boundary` cuts: which x values make a dot a piece of its own,
 * how many dots are too many, and which cluster lengths are handled at all.
 */
#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

TEST(XBoundary, SplitsSmallDetachedPiecesOffAClusterOfMediumLength)
{
    // With these margins the limits are -20 and 2590, and a piece must lie more than 10 mm beyond.
    const struct {
        // Lengths of 51 and 1499 are split, 49 and 1501 are not.
        double length;
        std::vector<double> dots;
        // Order counts too: a cluster that is split leaves its place and its parts follow the
        // bystander, as in 500, -31, 1000, 2601; left whole, it stays ahead, as in 1000, 500.
        std::vector<double> clusters; ///< the x at which each begins; the bystander's is 500
    } cases[] = {
        {500, {2601, -31}, {500, -31, 1000, 2601}},
        {500, {2600, -31}, {500, -31, 1000}},
        {500, {2601, -30}, {500, 1000, 2601}},
        {500, {2600, -30}, {1000, 500}},
        {500, {2601, 2601, 2601}, {500, 1000, 2601}},
        {500, {2601, 2601, 2601, 2601}, {1000, 500}}, // too many for a body of 51 points
        {51, {2601}, {500, 1000, 2601}},
        {49, {2601}, {1000, 500}},
        {1499, {2601}, {500, 1000, 2601}},
        {1501, {2601}, {1000, 500}},
    };
    for (const auto& c : cases) {
        HandMade event({.params = {.FV_xmin_margin = 30, .FV_xmax_margin = 40}});
        Cluster& cluster = event.add({sticks({{{1000, 0, 3000}, {1050, 0, 3000}}}, c.length)});
        for (const double x : c.dots)
            event.add(cluster, sticks({{{x, 0, 3000}, {x, 0, 3000}}}, 0));
        event.add({sticks({{{500, 0, 3000}, {550, 0, 3000}}}, 500)});

        clustering_examine_x_boundary(event.grouping());
        std::vector<double> clusters;
        std::size_t nblobs = 0;
        for (const Cluster* made : event.grouping().children()) {
            clusters.push_back(made->point3d(0).x());
            nblobs += made->nchildren();
        }
        EXPECT_EQ(clusters, c.clusters) << "case " << &c - cases;
        // The body and the bystander are one blob each, and so is each dot.
        EXPECT_EQ(nblobs, c.dots.size() + 2);
    }
}

} // namespace
