/*
 * Runs a clustering node on small made-up events and checks the tensor set it passes on, the
 * errors it raises and the display archive it writes to the working directory. `event` makes a set
 * with a live and a dead point cloud tree, and `changed` unpacks such a set, lets a test alter the
 * trees and packs them again. The fixture ties the calls together: `start` stores the node's name,
 * `send` looks the node up by it, and `display` finalizes the node before it reads the archive. So
 * `start` comes first and `display` follows the last `send`.
 */
#include "KorvexAux/TensorDM.h"
#include "KorvexIface/ITensorSetFilter.h"
#include "KorvexIface/ITerminal.h"
#include "KorvexTest/Support.h"
#include "support/Components.h"
#include "support/Scene.h"

#include "KorvexUtil/Stop.h"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

using namespace Korvex;
using namespace Korvex::Test;
using namespace testing;
using PointCloud::Tree::node_t;

namespace {

const Sim::Segment track{{500, 0, 2000}, {560, 20, 2040}};
const Sim::Segment far_track{{900, 300, 5000}, {930, 330, 5030}};
// The stretch begins almost 2000 beyond the end of `far_track` along z, so the dead area cannot
// cut into either track.
const SceneOptions with_dead_area{.dead_stretches = {{{0, -500, 7000}, {0, -500, 7030}}}};

ITensorSet::pointer event(int ident, const std::vector<Sim::Segment>& segments = {track},
                          const SceneOptions& options = {})
{
    return scene_tensors(ident, segments, options);
}

/// The event after `change` has been at its live and its dead tree.
template <typename Change>
ITensorSet::pointer changed(const ITensorSet::pointer& set, Change change)
{
    // The patterns accept any prefix, so a set that was changed once can be changed again. The
    // result lies under `changed/`, which suits a node with the default input path `.*` but not
    // one told to read `pointtrees/%d`.
    const auto live = Aux::TensorDM::as_pctree(set->tensors(), ".*/live");
    const auto dead = Aux::TensorDM::as_pctree(set->tensors(), ".*/dead");
    change(*live, *dead);
    ITensor::vector tensors = Aux::TensorDM::as_tensors(*live, "changed/live");
    std::ranges::copy(Aux::TensorDM::as_tensors(*dead, "changed/dead"), std::back_inserter(tensors));
    return Aux::TensorDM::as_tensorset(tensors, set->ident());
}

class ClusteringNode : public testing::Test {
protected:
    // `cfg` needs to hold only what differs from `detector_config()`. A test may call this again;
    // `send` and `display` then use the component named last.
    void start(const std::string& cfg = "{}")
    {
        m_name = make_component("MultiAlgBlobClustering", with(detector_config(), json(cfg)));
    }

    ITensorSet::pointer send(const ITensorSet::pointer& in) const
    {
        ITensorSet::pointer out;
        // A null input also has to return true here: it ends the stream, and `out` stays null.
        EXPECT_TRUE((*Factory::lookup_tn<ITensorSetFilter>(m_name))(in, out));
        return out;
    }

    /// Finalizes the node and gives a line for each member `m` of the display archive: its name and `what`.
    std::string display(const std::string& what) const
    {
        Factory::lookup_tn<ITerminal>(m_name)->finalize();
        return json_members("mabc.zip", "name.removesuffix('.json'), " + what);
    }

    ScratchDir m_dir;
    Capture m_printed;
    std::string m_name;
};

TEST_F(ClusteringNode, RefusesATreeThatTheStepsCouldNotRunOn)
{
    using PointCloud::Array;
    // Replaces one array by a constant of the same length, so the row counts still agree and only
    // the value or its type can be at fault. The C++ type of `value` sets the type of the array:
    // `std::int64_t` gives i8 and `4.0F` gives f4.
    const auto spoil = [](const char* cloud, const char* name, auto value) {
        return [=](node_t& blob) {
            PointCloud::Dataset& spoilt = blob.value.local_pcs().at(cloud);
            spoilt.add(name, Array(std::vector(spoilt.size_major(), value)));
        };
    };
    // Each change receives a blob and reaches the cluster through `parent` and the root through
    // `parent->parent`. The `std::nextafter` case holds the least double above a million, about
    // 1.2e-10 more, which is already refused.
    const std::pair<std::function<void(node_t&)>, const char*> cases[] = {
        {spoil("3d", "y", 1e30), R"(array "y" of cloud "3d" holds 1e+30)"},
        {spoil("scalar", "center_x", std::nan("")), R"(array "center_x" of cloud "scalar" holds nan)"},
        {spoil("scalar", "u_wire_index_max", 2'000'000'000), "u_wire_index_max"},
        {[](node_t& blob) { blob.value.local_pcs().erase("3d"); }, R"(rows in cloud "2dp0" but 0 in "3d")"},
        {[](node_t& blob) { blob.value.local_pcs().erase("2dp1"); }, R"(0 rows in cloud "2dp1")"},
        {[](node_t& blob) { blob.value.local_pcs().erase("corner"); }, R"(a blob has no cloud "corner")"},
        {spoil("3d", "x", std::int64_t{500}), R"(array "x" of cloud "3d" has type i8, not f8)"},
        {spoil("scalar", "slice_index_min", 4.0F), "has type f4, not i4"},
        {[](node_t& blob) { blob.insert(); }, "a blob node has children"},
        {[](node_t& blob) { blob.parent->value.local_pcs()["3d"]; }, R"(a cluster node has the cloud "3d")"},
        {spoil("3d", "x", std::nextafter(1e6, 2e6)), R"(array "x" of cloud "3d" holds 1000000.0000000001)"},
        {[](node_t& blob) { blob.parent->parent->insert(); },
         R"(the tree ".*/live" has a cluster without blobs, in row )"},
        {[](node_t& blob) {
             // Puts an empty cluster in front of the others. `insert()` appends it, and the loop
             // then moves the first cluster to the end until the empty one has come to the front,
             // which is also what ends the loop. With the root as row 0, the empty cluster is row
             // 1, so the message can be checked with its number.
             node_t& root = *blob.parent->parent;
             root.insert();
             while (root.child_nodes().front()->nchildren() > 0)
                 root.insert(root.remove(root.child_nodes().front().get()));
         },
         R"(the tree ".*/live" has a cluster without blobs, in row 1 of its nodes)"},
    };
    // One node takes all the cases in turn, so a refused event must not keep it from judging the
    // next one.
    start();
    for (const auto& [change, message] : cases) {
        const auto spoilt = changed(event(1), [&change = change](node_t& live, node_t& /*dead*/) {
            change(*live.child_nodes().front()->child_nodes().front());
        });
        // `std::exception` is named because the cases check the text of the error and leave its
        // exact class open.
        EXPECT_THAT(error_from<std::exception>([&] { send(spoilt); }), HasSubstr(message));
    }
}

TEST_F(ClusteringNode, WithoutStepsPassesBothTreesOnUnchanged)
{
    // With one pattern for both paths, ident 7 is read from and written to `pointtrees/7`. Only
    // then can the metadata be compared without allowing for a new datapath.
    start(R"({"inpath": "pointtrees/%d", "outpath": "pointtrees/%d", "perf": true})");
    const ITensorSet::pointer in = event(7, {track, far_track}, with_dead_area);
    const ITensorSet::pointer out = send(in);

    EXPECT_EQ(out->ident(), 7);
    ASSERT_EQ(out->tensors().size(), in->tensors().size());
    for (std::size_t i = 0; i < in->tensors().size(); ++i) {
        const ITensor& before = *in->tensors()[i];
        const ITensor& after = *out->tensors()[i];
        EXPECT_EQ(after.metadata(), before.metadata());
        EXPECT_TRUE(std::ranges::equal(std::span(after.data(), after.size()),
                                       std::span(before.data(), before.size())));
    }
    EXPECT_FALSE(send(nullptr));
}

TEST_F(ClusteringNode, DisplaysAnEventBeforeAndAfterItsSteps)
{
    // Ident 65537 is 65536 + 1. It shows up as the numbers 1, 0, 1, while the small idents of the
    // other tests leave the last number 0. The member names begin with 3 because of
    // `initial_index`.
    start(R"({"tolu_detector": "demo", "initial_index": 3,
              "func_cfgs": [{"name": "clustering_close", "length_cut": 30}]})");
    // A step of 1 in `s` moves the point by (1, 0.5, 1), a length of 1.5. The gap from `s` = 200
    // to 210 is therefore 15 long, half of the `length_cut` of 30, and the step joins the two
    // clusters.
    const auto along = [](double s) { return Point{500 + s, s / 2, 2000 + s}; };
    const ITensorSet::pointer out = send(event(65537, {{along(0), along(200)}, {along(210), along(400)}}));

    EXPECT_EQ(Aux::TensorDM::as_pctree(out->tensors(), "/live")->nchildren(), 1);
    // The first member still has clusters 1 and 2, the second only cluster 1. The track ends at x
    // = 500 + 400 = 900; rounding to tens absorbs how far the last sampled point lies from that
    // end.
    EXPECT_EQ(display("m['detector'], m['numbers'], set(m['cluster']), round(max(m['x']), -1)"),
              "3/img-0-0 demo [1, 0, 1] {1, 2} 900.0\n"
              "3/clustering-0-0 demo [1, 0, 1] {1} 900.0\n");
}

TEST_F(ClusteringNode, CallsWithOneIdentAreOneEventAndEveryClusterTakesAnId)
{
    start();
    send(changed(event(1),
                 [](node_t& live, node_t&) { live.insert(live.remove(live.child_nodes().front().get())); }));
    send(event(1));
    // Both calls land in the members with index 0. The ids run on across the calls, so the cluster
    // of the second call becomes 2 instead of sharing id 1 with the first.
    EXPECT_EQ(display("set(m['cluster'])"), "0/img-0-0 {1, 2}\n0/clustering-0-0 {1, 2}\n");
}

TEST_F(ClusteringNode, EachEventKeepsItsOwnNumbers)
{
    // `eventNo` is only the number of the first event; the node counts on from it.
    start(R"({"use_config_rse": true, "runNo": 8, "subRunNo": 9, "eventNo": 5})");
    // Event 1 gets number 5. Event 2 has no points and so no members, but it uses up number 6, and
    // event 3 gets 7. Ident -4 gets 8 and is shown with the numbers 0, 0, 0. Events 5 and 6 stay
    // at 8, since one follows the negative ident and the other the null set.
    for (const ITensorSet::pointer& in :
         {event(1), event(2, {}), event(3), event(-4), event(5), {}, event(6)})
        send(in);

    // The event number does not rise after a negative ident or the end of a stream.
    std::string expected;
    // The index in the member names counts only events that are shown, so it runs from 0 to 4
    // without a gap for event 2.
    for (int index = 0; const char* numbers : {"5 [1", "7 [3", "8 [0", "8 [5", "8 [6"}) {
        expected += String::format("%1%/img-0-0 8 9 %2%, 0, 0]\n%1%/clustering-0-0 8 9 %2%, 0, 0]\n", index++,
                                   numbers);
    }
    EXPECT_EQ(display("m['run'], m['subrun'], m['event'], m['numbers']"), expected);
}

TEST_F(ClusteringNode, DisplaysTheDeadAreaOfTheFirstSliceUnderItsOwnEvent)
{
    // Gives the dead tree one cluster with one blob for each slice. The blobs are triangles whose
    // least y is 100, 200 and so on, which tells in the display which of them were kept.
    const auto dead_in_slices = [](const std::vector<int>& slices) {
        return [slices](node_t&, node_t& dead) {
            for (double y = 0; const int slice : slices) {
                y += 100;
                dead.insert()->insert()->value.local_pcs() = {
                    {"scalar", {{"slice_index_min", {slice}}}},
                    {"corner", {{"y", {y, y + 10, y}}, {"z", {0.0, 0.0, 10.0}}}}};
            }
        };
    };
    start(R"({"save_deadarea": true})");
    // The slice of the first blob counts, not the lowest one: of 12, 12, 7, 12 the third blob is
    // left out, and the polygons at 100, 200 and 400 remain.
    send(changed(event(1, {}), dead_in_slices({12, 12, 7, 12})));
    send(event(2));
    // Slice 7 was left out of event 1 but is the first slice here, so the choice of slice must not
    // carry over from one event to the next.
    send(changed(event(3, {}), dead_in_slices({7})));
    EXPECT_EQ(display("[min(polygon)[0] for polygon in m.get('polygons', [])]"),
              "0/channel-deadarea [100.0, 200.0, 400.0]\n"
              "1/img-0-0 []\n1/clustering-0-0 []\n"
              "2/channel-deadarea [100.0]\n");
}

TEST_F(ClusteringNode, AFailedEventLeavesItsNeighboursIntact)
{
    // The type of `z` decides whether the blob can be used. Integers make an array with elements
    // of 4 bytes beside the 8 bytes of the doubles in `y`, and the event fails on that mismatch.
    const auto dead_blob = [](const PointCloud::Array& z) {
        return [z](node_t&, node_t& dead) {
            dead.insert()->insert()->value.local_pcs() = {{"scalar", {{"slice_index_min", {0}}}},
                                                          {"corner", {{"y", {0.0, 9.0, 0.0}}, {"z", z}}}};
        };
    };
    start(R"({"save_deadarea": true})");
    send(event(1));
    // A set without trees fails before anything is gathered and takes no index: event 3 is shown
    // under index 1.
    EXPECT_THROW(send(Aux::TensorDM::as_tensorset({}, 2)), ValueError);
    EXPECT_EQ(error_from([&] {
                  send(changed(event(3, {track, far_track}), dead_blob({0, 0, 9})));
              }),
              "element size mismatch 8 != 4");
    send(changed(event(4), dead_blob({0.0, 0.0, 9.0})));

    // Event 3 keeps the points gathered before its failure, with clusters 1 and 2, but has no
    // member for the time after the steps. Event 4 starts again at cluster 1, and its dead area
    // holds only its own triangle of 3 corners.
    EXPECT_EQ(display("*((m['numbers'][0], max(m['cluster'])) if 'x' in m else map(len, m['polygons']))"),
              "0/img-0-0 1 1\n0/clustering-0-0 1 1\n"
              "1/img-0-0 3 2\n"
              "2/img-0-0 4 1\n2/clustering-0-0 4 1\n2/channel-deadarea 3\n");
}

/// Requests a stop once the node logs a line that holds `cue`, as a second signal might come at that moment.
class StopAt : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit StopAt(std::string cue) : m_cue(std::move(cue)) {}

protected:
    // `base_sink` calls this with its mutex held. The payload is not null-terminated, so it is
    // searched through a view with an explicit size.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (std::string_view(msg.payload.data(), msg.payload.size()).find(m_cue) != std::string_view::npos)
            Stop::request();
    }
    void flush_() override {}

private:
    std::string m_cue;
};

TEST_F(ClusteringNode, AnEventGivenUpDuringItsStepsShowsOnlyWhatEarlierCallsOfItGathered)
{
    const std::string steps = R"({"func_cfgs": [{"name": "clustering_close"}]})";
    const std::string shown = "len(m['x']), max(m['cluster'])";
    // The first run gives the reference: events 1 and 2 with nothing given up. Its `display` has
    // to come before the second `start`, because both runs use the archive `mabc.zip`.
    start(steps);
    send(event(1));
    send(event(2));
    const std::string without = display(shown);

    // The same event again, given up once the display has its points and before its first step.
    start(steps);
    send(event(1));
    // The node logs through this same logger, so the sink and the level are changed only around
    // the one call and put back afterwards.
    const Log::logptr_t log = Log::logger("clus/MultiAlgBlobClustering");
    const auto stop = std::make_shared<StopAt>("dead_u_index size");
    const spdlog::level::level_enum level = log->level();
    log->sinks().push_back(stop);
    // The logger drops lines below its level before they reach a sink, so `StopAt` would not see a
    // cue logged at debug level if the level stayed higher.
    log->set_level(spdlog::level::debug);
    EXPECT_THROW(send(event(1, {track, far_track})), Stop::Requested);
    log->set_level(level);
    std::erase(log->sinks(), stop);
    // The request stays in force until it is withdrawn; without this line the next `send` would be
    // given up as well.
    Stop::withdraw();
    send(event(2));
    EXPECT_EQ(display(shown), without);
}

TEST_F(ClusteringNode, RefusesADatapathThatWouldBePaddedToGigabytes)
{
    // The width is refused while the node is configured, before an event could make it build the
    // path. A width of 10, as below, is accepted.
    EXPECT_THAT(error_from([&] { start(R"({"outpath": "run1234/%1000000000d"})"); }),
                HasSubstr("\"outpath\": the datapath \"run1234/%1000000000d\" has too wide a field"));
    start(R"({"outpath": "run1234/%010d/5678"})");
    EXPECT_TRUE(send(event(7)));
}

TEST_F(ClusteringNode, TakesTheTextAfterADirectiveBetweenBarsAsText)
{
    // The closing bar ends the directive. The `n` of `nodes` is then not a conversion, and the
    // digits after the slash are not a width: ident 7 gives `00007` and `0007`, followed by the
    // text as written.
    const std::pair<const char*, const char*> datapaths[] = {
        {"%|05|nodes", "00007nodes"},
        {"%|04|/20241229", "0007/20241229"},
    };
    for (const auto& [pattern, datapath] : datapaths) {
        // The pattern goes in as an argument of `%s`, so its own percent signs are not read as
        // directives here.
        start(String::format(R"({"outpath": "%s"})", pattern));
        EXPECT_TRUE(Aux::TensorDM::as_pctree(send(event(7))->tensors(), datapath + std::string("/live")))
            << pattern;
    }
    EXPECT_THAT(error_from([&] { start(R"({"outpath": "%|05n|"})"); }), HasSubstr("holds %n"));
}

TEST_F(ClusteringNode, ReportsWhatIsMissingOrCannotBeWritten)
{
    start(R"({"inpath": "other/%d"})");
    EXPECT_EQ(error_from([&] { send(event(7)); }), "Failed to get live point cloud tree from \"other/7\"");

    start();
    // The tree lies under `any/live`, which the default pattern finds, so the error can only be
    // about the dead tree.
    const auto only_live = Aux::TensorDM::as_tensorset(Aux::TensorDM::as_tensors(node_t(), "any/live"), 7);
    EXPECT_EQ(error_from([&] { send(only_live); }), "Failed to get dead point cloud tree from \".*\"");

    // A directory with the name of the dump makes the file impossible to write. The error has to
    // reach the caller and name the file.
    std::filesystem::create_directory("graph2json.npz");
    EXPECT_THAT(error_from<std::exception>([&] { send(event(7)); }), HasSubstr("graph2json.npz"));

    // The first entry is valid, so the index in the message must be 1, counted from 0.
    EXPECT_EQ(error_from(
                  [&] { start(R"({"func_cfgs": [{"name": "clustering_close"}, {"name": "unheard_of"}]})"); }),
              "\"func_cfgs\"[1]: Unknown function name in configuration");
    EXPECT_THROW(start(R"({"func_cfgs": "clustering_close"})"), ValueError);
}

} // namespace
