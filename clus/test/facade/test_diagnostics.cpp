/*
 * Holds the hashes, text forms and sanity messages to fixed strings built from two blobs, one with
 * two points and one with a single point. The expected texts are shared, so a change in how a blob
 * is printed shows up in the dumps and in the sanity findings alike. The sanity test first lets
 * the cluster build its k-d tree, then changes the tree nodes beneath it and looks at what is
 * reported.
 */
#include "KorvexTest/Support.h"
#include "support/HandMade.h"

#include <spdlog/sinks/ostream_sink.h>

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud;

namespace {

using Wires = std::array<IndexRange, 3>;

// The two points have their mean at (0, 2.5, -4), which is the r of its text.
const BlobSketch big{.points = {{-1, 2, -3}, {1, 3, -5}},
                     .charge = 1200.5,
                     .ticks = IndexRange{-8, -4},
                     .wires = Wires{{{10, 14}, {20, 23}, {30, 32}}}};
const BlobSketch small{
    .points = {{7, 8, 9}}, .ticks = IndexRange{4, 8}, .wires = Wires{{{12, 15}, {40, 42}, {31, 33}}}};

// The hashes in this file were folded with `hash_combine` of Boost 1.74.
const std::string big_text =
    "<Blob [0x30af8853e75b5bcf]: npts=2 r=(0 2.5 -4) q=1200.5 t=[-8,-4] u=[10,14] v=[20,23] w=[30,32]>";
// The sketch names no charge, and q shows the default of 1.
const std::string small_text =
    "<Blob [0xc44962e06201ee31]: npts=1 r=(7 8 9) q=1 t=[4,8] u=[12,15] v=[40,42] w=[31,33]>";
// The bounds span both blobs, gaps included: u goes from the lowest begin, 10, to the highest end,
// 15, and v from 20 to 42 though no wire between 23 and 40 is covered.
const std::string cluster_text =
    "<Cluster [0x1fcb8c83db13e9dc]: npts=3 nblobs=2> u 10 15 v 20 42 w 30 33 t -8 8";

TEST(Diagnostics, HashesIgnoreTheOrderOfBlobsAndClusters)
{
    HandMade one;
    one.add({big, small});
    one.add({small});
    HandMade two;
    two.add({small});
    two.add({small, big});
    // A fixed number can match in every run only if no address enters the hash.
    EXPECT_EQ(one.grouping().hash(), 0xdaa0551a0c29c4cdU);
    EXPECT_EQ(two.grouping().hash(), one.grouping().hash());
}

TEST(Diagnostics, TextFormsKeepTheirLayout)
{
    HandMade event;
    const Cluster& cluster = event.add({small, big});
    const Grouping& grouping = event.grouping();
    // The head contains the address of the grouping, so it has to be put together at run time.
    const std::string head =
        String::format("<Grouping [%s]: nclusters=1>", static_cast<const void*>(&grouping));
    const std::string clusters = head + "\n0\t" + cluster_text + '\n';
    const std::string bounds = "uvwt_min 10 20 30 -8\nuvwt_max 15 42 33 8\n";

    // The dumps print bounds besides returning their text, so the capture has to begin before
    // them.
    const Capture printed;
    EXPECT_EQ(dump(grouping, 0), head);
    EXPECT_EQ(dump(grouping, 1), clusters);
    EXPECT_EQ(dump(grouping, 2), clusters + "0\t\t" + small_text + "\n1\t\t" + big_text + '\n');
    EXPECT_EQ(cluster.dump(), " blobs 2 points 3 [-8 8] 2 uvw 10 15 20 42 30 33");
    cluster.print_blobs_info();
    EXPECT_EQ(printed.text(),
              bounds + bounds + "U: 12 15 V: 40 42 W: 31 33 T: 4 8\nU: 10 14 V: 20 23 W: 30 32 T: -8 -4\n");
}

// Gives the cloud in the node itself, so a write through it changes the data without telling the
// facades.
Dataset& cloud_of(Cluster& cluster, std::size_t blob, const char* name)
{
    return cluster.children()[blob]->node()->value.local_pcs().at(name);
}

TEST(Diagnostics, SanityTellsWhatChangedUnderTheView)
{
    struct Case {
        void (*change)(HandMade&, Cluster&);
        bool sane;
        std::string finding;
    };
    // The changes are plain function pointers and so cannot capture; they get the event and the
    // cluster as arguments. Copying the second blob's cloud over the first's leaves one point
    // where the blob remembers two. The added y of 0.5 alters the node's cloud, while the k-d tree
    // still has 8.
    const Case cases[] = {
        {[](HandMade&, Cluster&) {}, true, ""},
        {[](HandMade& event, Cluster& cluster) { event.add({}).take_children(cluster); }, false,
         "cluster sanity: no children blobs\n"},
        {[](HandMade& event, Cluster& cluster) { event.add(cluster, small); }, false,
         "cluster sanity: k-d blocks=2 cluster blobs=3\n"},
        {[](HandMade&, Cluster& cluster) { cloud_of(cluster, 0, "3d") = cloud_of(cluster, 1, "3d"); }, false,
         "blob sanity: blob points mismatch: " + big_text + '\n'},
        {[](HandMade&, Cluster& cluster) { cloud_of(cluster, 1, "3d").add("y", Array{0.5}); }, false,
         "cluster sanity: scoped point mismatch at minind=0 majind=1 spt=(7 0.5 9) kdpt=(7 8 9), blob is: " +
             small_text + '\n'},
        {[](HandMade&, Cluster& cluster) {
             // Puts the first blob back at the end. The cluster still has the same blobs, so it
             // counts as sane, but the order known to the k-d tree no longer fits that of the
             // children, and this is logged.
             cluster.node()->insert(cluster.remove_child(*cluster.children()[0]));
         },
         true,
         "cluster sanity: scoped node facade Blob differs from cluster child at 0\n"
         "cluster sanity: \tscoped blob: " +
             big_text + "\ncluster sanity: \tfacade blob: " + small_text + '\n'},
    };
    for (const auto& [change, sane, finding] : cases) {
        std::ostringstream logged;
        const auto log =
            std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::ostream_sink_st>(logged));
        // Only the bare message is written, without time or level, and debug messages are let
        // through, so the text can be compared with the finding.
        log->set_pattern("%v");
        log->set_level(spdlog::level::debug);

        HandMade event;
        Cluster& cluster = event.add({big, small});
        // The k-d tree must exist before the change. Built afterwards, it would agree with the
        // changed clouds and there would be nothing to find.
        cluster.kd3d();
        change(event, cluster);
        EXPECT_EQ(cluster.sanity(), sane) << finding;
        EXPECT_EQ(cluster.sanity(log), sane) << finding;
        EXPECT_THAT(logged.str(), testing::StartsWith(finding));
        // Every text starts with an empty finding, so silence has to be checked separately.
        EXPECT_EQ(logged.str().empty(), finding.empty());
    }
}

} // namespace
