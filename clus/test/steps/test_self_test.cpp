/*
 * Runs clustering_ctpointcloud on small events and compares the text that it prints, line by line,
 * with what the event's channels, dead wires and clusters should give. The tests get that text
 * through one helper, which captures the output and splits it. The last test checks instead that
 * the step leaves nothing behind in a cluster that would alter a later separation.
 */
#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/Scene.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

std::vector<std::string> self_test_lines(Grouping& grouping)
{
    // The capture has to start before the step runs, or the step's lines would be missed.
    const Capture output;
    clustering_ctpointcloud(grouping);

    std::vector<std::string> lines;
    std::istringstream text(output.text());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST(SelfTest, PrintsWhatThePlanesSeeAtItsPoint)
{
    // The point lies at tick 1012, on wires 1291, 1258 and 1878.
    const HandMade event({
        .channels =
            {{0, 1291, 1012, 10}, {0, 1292, 1012, 30}, {0, 100, 2000}, {1, 1258, 1012, 60}, {1, 5, 36}},
        .dead_wires = {{0, 7}, {2, 1879}, {2, 1880}, {2, 3000}},
    });
    // Most numbers follow from the event. Slice 253 is tick 1012 over 4, and channels 3658 and
    // 6678 are wires 1258 and 1878 plus 2400 and 4800. In the charges, 20 is the mean of 10 and 30
    // on plane 0, and 60 is the one nearby charge on plane 1.
    EXPECT_THAT(self_test_lines(event.grouping()),
                testing::ElementsAreArray({
                    "Test CTPointCloud",
                    "Test: (-1204.49 -57.85 5635)",
                    "Test is_good_point: 1 1",
                    "Test get_closest_points: 2 1 0",
                    "Test get_closest_dead_chs: 0 0 1",
                    "Test convert_3Dpoint_time_ch: 253 1291 3658 6678",
                    "Test Number of Points: 3 2 0",
                    "Test test_good_point: 1 1 0 0 0 1",
                    "Test Ave Charge: 40 20 60 0 ",
                    "Test 2D Conversion -1739.58 -976.5 -1739.58 -976.5 -1739.58 31.5",
                    "Test Overlap dead chs: 1 0 2",
                    "Test all dead chs: 4",
                    "Test all good chs: 3 1 0",
                    "Test new functions in Facade::Cluster ",
                }));
}

TEST(SelfTest, PrintsTheShapeAndPathsOfVeryLongClustersOnly)
{
    HandMade event;
    // The two lengths lie on either side of the limit, and the lines expected below are those of
    // the longer cluster alone.
    for (const double length : {2389.7, 2390.3})
        event.add({sticks({{{0, 0, 3000}, {0, 40, 3000}}}, length, 4)});

    const std::vector<std::string> lines = self_test_lines(event.grouping());
    // The first 14 lines describe the event and come before those of the cluster.
    ASSERT_GT(lines.size(), 14u);
    // These ends lie far from the 40 mm stick, so this path does not follow the cluster's points.
    const std::string fixed_path = "Test: 351 (592.338 1144.19 1897) (-50.646 -1153.37 2042.5)";
    EXPECT_THAT(std::vector(lines.begin() + 14, lines.end()),
                testing::ElementsAre(
                    "Test: 239.027 (0 0 3000)", "Test: (0 40 3000) (0 0 3000)", "Test: (0 -1 0)",
                    testing::StartsWith("Test: (-401.497 -5.95 3878.33) ("), testing::StartsWith("Test: ("),
                    "Test: (0 20 3000)", "Test shortest path: 11 (0 40 3000) (0 0 3000)", fixed_path,
                    fixed_path, "Test: 6 (0 40 3000) (0 0 3000)", "Test: face 0", "Test: num components 1"));
}

TEST(SelfTest, PassesOverALongClusterWithoutPoints)
{
    HandMade event;
    const auto lines_without_cluster = self_test_lines(event.grouping());
    event.add({{.ticks = IndexRange{0, 5000}}});
    EXPECT_EQ(self_test_lines(event.grouping()), lines_without_cluster);
}

TEST(SelfTest, AsksAboutFaceZeroWhateverFaceTheEventIsOn)
{
    const HandMade event({.params = {.face = 1}});
    EXPECT_EQ(error_from([&] { self_test_lines(event.grouping()); }), "anode 0 has no face 0");
}

TEST(SelfTest, DoesNotChangeWhatLaterStepsDecide)
{
    // These are cut for their steep main axis, which the axis towards the self-test's point is not.
    const auto clusters_after = [](bool self_test) {
        const Scene scene({{{800, 1100, 1000}, {1800, -900, 1200}}, {{1300, 100, 1100}, {2100, 300, 1300}}});
        // A shorter cluster would be passed over by the self-test, and the comparison would then
        // show nothing.
        EXPECT_GT(scene.live().children().at(0)->get_length(), 2390);
        if (self_test) self_test_lines(scene.live());
        EXPECT_EQ(scene.live().children().at(0)->dump_graph(), "empty graph");
        EXPECT_THAT(scene.live().children().at(0)->get_path_kvps(), testing::IsEmpty());

        clustering_separate(scene.live(), true);
        std::vector<std::size_t> hashes;
        for (const Cluster* cluster : scene.live().children())
            hashes.push_back(cluster->hash());
        return hashes;
    };
    const std::vector<std::size_t> without = clusters_after(false);
    // At least one cut has to happen, or equal hashes would not show that the decision stayed the
    // same.
    EXPECT_GE(without.size(), 2u);
    EXPECT_EQ(clusters_after(true), without);
}

} // namespace
