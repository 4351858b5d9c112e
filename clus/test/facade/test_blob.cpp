/*
 * Builds blobs by hand and checks what their facade makes of the clouds beneath them: the copied
 * summary and corners, the errors raised over damaged clouds, the overlap test and the sort order.
 * The tests of copying and of damage work on a bare tree node, because they look at the moment the
 * facade is made. The others add blobs to a cluster of a hand-made event and compare them there.
 */
#include "KorvexTest/Support.h"
#include "support/HandMade.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud;

namespace {

using Wires = std::array<IndexRange, 3>;

TEST(Blob, CopiesItsSummaryAndPrintsItsCornersOnce)
{
    const BlobSketch given{.points = {{1, 2, 3}, {3, 4, 7}},
                           .charge = 1200.5,
                           .max_wire_interval = 7,
                           .min_wire_interval = 3,
                           .max_wire_type = 2,
                           .min_wire_type = 0,
                           .corners = {{0.1, -2, 1234567.8}, {1e-7, 1234.5678, 0}}};
    Tree::node_t node{Tree::Points(HandMade().clouds_of(given))};

    // The capture must stand before the first call for the facade, since the corners are printed
    // while it is made. The second call adds nothing to the text, so the facade is kept and not
    // made anew. Numbers come with six significant digits: 1234567.8 turns into 1.23457e+06.
    const Capture printed;
    const Blob& blob = *node.value.facade<Blob>();
    node.value.facade<Blob>();
    EXPECT_EQ(printed.text(), "corner (0.1 -2 1.23457e+06)\ncorner (1e-07 1234.57 0)\n");

    EXPECT_EQ(blob.charge(), 1200.5);
    EXPECT_EQ(blob.center_pos(), Point(2, 3, 5));
    EXPECT_EQ(blob.points(), given.points);
    EXPECT_EQ(blob.corners(), given.corners);
    EXPECT_EQ(std::tuple(blob.get_max_wire_interval(), blob.get_min_wire_interval(), blob.get_max_wire_type(),
                         blob.get_min_wire_type()),
              std::tuple(7, 3, 2, 0));
}

TEST(Blob, ADeadOneHasNoPointsAndIsSane)
{
    HandMade event;
    Cluster& cluster = event.add({});
    const Blob& blob = event.add(cluster, {});
    EXPECT_EQ(blob.cluster(), &cluster);
    EXPECT_TRUE(blob.points().empty());
    EXPECT_TRUE(blob.sanity());
}

TEST(Blob, RefusesDamagedClouds)
{
    // Starts from a complete set of clouds, so that the one taken out or replaced is the only
    // damage.
    const auto attach = [](const std::string& name, std::optional<Dataset> replacement) {
        Tree::named_pointclouds_t clouds = HandMade().clouds_of({});
        clouds.erase(name);
        if (replacement) clouds[name] = *replacement;
        Tree::node_t(Tree::Points(clouds)).value.facade<Blob>();
    };
    EXPECT_THROW(attach("scalar", {}), std::out_of_range);
    EXPECT_THROW(attach("corner", {}), std::out_of_range);

    // A cloud that is there but incomplete is refused with the name of the array that cannot be
    // read. An empty charge array has no value to give, and a float has 4 bytes where a double
    // needs 8.
    const std::tuple<const char*, Dataset, const char*> cases[] = {
        {"scalar", {{"charge", Array{1.0}}}, "\"center_x\""},
        {"scalar", {{"charge", Array(std::vector<double>{})}}, "\"charge\""},
        {"scalar", {{"charge", Array{1.F}}}, "element size mismatch 8 != 4"},
        {"corner", {}, "\"x\""},
        {"corner", {{"x", Array{1.0}}, {"y", Array{1.0}}}, "\"z\""},
    };
    for (const auto& [name, cloud, complaint] : cases)
        EXPECT_THAT(error_from([&] { attach(name, cloud); }), testing::HasSubstr(complaint));
}

TEST(Blob, OverlapNeedsASharedWireInEveryPlane)
{
    // The least offset is the distance from the last wire of the lower range to the first wire of
    // the higher, where the end of a range lies outside it. Against wires 10 to 13, a range from
    // 14 needs 1, one whose last wire is 7 needs 3, and one from 12 shares two wires and passes
    // even at -1.
    struct Case {
        IndexRange other;
        int least_offset;
    };
    constexpr Wires wires{{{10, 14}, {10, 14}, {10, 14}}};
    HandMade event;
    Cluster& cluster = event.add({});
    const Blob& blob = event.add(cluster, {.wires = wires});

    for (const auto& [range, least_offset] :
         {Case{{13, 20}, 0}, {{14, 20}, 1}, {{2, 8}, 3}, {{12, 20}, -1}}) {
        // The other two planes keep all four wires in common, so the shifted plane alone decides.
        for (const int plane : Facade::all_planes) {
            Wires shifted = wires;
            shifted[plane] = range;
            const Blob& other = event.add(cluster, {.wires = shifted});
            EXPECT_TRUE(blob.overlap_fast(other, least_offset) && other.overlap_fast(blob, least_offset));
            EXPECT_FALSE(blob.overlap_fast(other, least_offset - 1) ||
                         other.overlap_fast(blob, least_offset - 1));
        }
    }
}

TEST(Blob, OrderWeighsEachKeyAboveAllLaterOnes)
{
    // Points, charge, first and last tick, the first wires u, v, w, then the last. Each blob is raised in
    // one.
    constexpr int nkeys = 10;
    HandMade event;
    Cluster& cluster = event.add({});
    std::vector<const Blob*> descending;
    for (int raised = 0; raised < nkeys; ++raised) {
        // First ticks and wires start well below the last ones, so raising a first by one still
        // leaves a valid range. Two of these blobs differ only in the keys raised in them, and the
        // one raised in the earlier key must win.
        std::array<int, nkeys> key{1, 1, 0, 4, 0, 0, 0, 5, 5, 5};
        ++key[raised];
        descending.push_back(
            &event.add(cluster, {.points = std::vector<Point>(key[0]),
                                 .charge = 1.0 * key[1],
                                 .ticks = IndexRange{key[2], key[3]},
                                 .wires = Wires{{{key[4], key[7]}, {key[5], key[8]}, {key[6], key[9]}}}}));
    }
    std::vector<const Blob*> blobs(descending.rbegin(), descending.rend());
    Facade::sort_blobs(blobs);
    EXPECT_EQ(blobs, descending);

    // Twins must both find room in a set.
    const Blob* twins[] = {&event.add(cluster, {}), &event.add(cluster, {})};
    // All ten keys are equal here, so something beyond them has to decide, and it has to give one
    // order whichever twin is named first.
    EXPECT_NE(Facade::blob_less(twins[0], twins[1]), Facade::blob_less(twins[1], twins[0]));
    EXPECT_FALSE(Facade::blob_less(twins[0], twins[0]));
}

} // namespace
