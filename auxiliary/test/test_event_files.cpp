/*
 * Tests the event and tree files against NumPy. Python scripts write the archives, the C++
 * functions read them, and the outcome is checked either here or by another script. `event_script`
 * only defines `event()`, so each test appends statements that alter or save the events it needs.
 */
#include "KorvexAux/DataFiles.h"

#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"

namespace Korvex::Aux {
namespace {

using Test::anode;
using Test::error_from;
using Test::python;
using Test::ScratchDir;
using testing::ElementsAre;
using testing::HasSubstr;

/// Python for `event()`: two slices and three blobs around y = 0, z = 3000, in NumPy's default types.
const std::string event_script = R"(
def event():
    half = {'slice/start': [0, 2000], 'slice/span': [2000., 500.],
            'activity/slice': [1, 0, 1], 'activity/channel': [5800, 836, 836],
            'activity/value': [1., 2., 3.], 'activity/uncertainty': [4., 5., 1e12],
            'blob/slice': [1, 0, 1], 'blob/face': [0, 0, 0], 'blob/charge': [10., 20., 30.],
            'blob/bounds': [[[835, 837], [835, 838], [999, 1001]]] * 3, 'links': [[1, 2]]}
    e = {'ident': np.array(7), 'notes': np.array(['ignored'])}
    for name, values in half.items():
        e['live/' + name] = np.array(values)
        e['dead/' + name] = np.array(values)
    return e
)";

TEST(EventFile, BecomesSlicesBlobsAndLinks)
{
    const ScratchDir scratch;
    // The first file has a full live half and an empty dead one, and the second has no dead
    // members at all. NumPy saves an empty list as f8 with shape (0,), so empty members must be
    // accepted even where integers or more dimensions are otherwise required.
    python(event_script + "np.savez('e', **{k: [] if 'dead' in k else v for k, v in event().items()})\n"
                          "np.savez('live', **{k: v for k, v in event().items() if 'dead' not in k})");
    EXPECT_TRUE(dead_cluster(read_event_file("e.npz", true), *anode())->graph().vertices().empty());

    const EventTables event = read_event_file("live.npz", false);
    const ICluster::pointer cluster = live_cluster(event, *anode());
    const cluster_graph_t& graph = cluster->graph();
    EXPECT_EQ(cluster->ident(), 7);
    // The 2 slices come first and the 3 blobs after them, so the link between blobs 1 and 2 joins
    // vertices 3 and 4. It is the only edge: none leads from a blob to its slice.
    ASSERT_EQ(graph.vertices().size(), 5);
    EXPECT_THAT(graph.edges(), ElementsAre(std::pair{3, 4}));

    // Row 2 of the blobs refers to slice 1, hence the start of 2000 and span of 500. Rows 0 and 2
    // of the activities belong to that slice, with channels 5800 and 836.
    const IBlob::pointer blob = live_blobs(event, *anode())->blobs().at(2);
    EXPECT_EQ(blob->ident(), 2);
    EXPECT_EQ(blob->value(), 30);
    // The second pair of bounds in the file appears at index 3, so two other strips precede those
    // from the file.
    EXPECT_EQ(blob->shape().strips()[3].bounds, std::pair(835, 838));
    EXPECT_EQ(blob->slice()->start(), 2000);
    EXPECT_EQ(blob->slice()->span(), 500);
    ASSERT_EQ(blob->slice()->activity().size(), 2);
    // A float cannot hold 1e12 exactly, so the expected value has to be rounded to a float as
    // well.
    EXPECT_EQ(blob->slice()->activity().find(836)->uncertainty, 1e12F);
    EXPECT_EQ(blob->slice()->activity().find(5800)->value, 1);
}

TEST(EventFile, EachFaultIsNamedWithItsMemberAndRow)
{
    // Each case pairs a Python statement that spoils a good event with a part of the message it
    // must cause. A duplicate is reported at its second occurrence: once row 0 of the channels is
    // 836, rows 0 and 2 both give slice 1 that channel, and row 2 is named. Row 1 has it too, but
    // in slice 0. References count from 0, so 2 is already too high for the two slices and 3 for
    // the three blobs. Strip bounds exclude their end, which makes [999, 999) empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"del e['dead/links']", "dead/links is missing"},
        {"e['ident'] = [1, 2]", "ident has 2 values"},
        {"e['live/blob/face'] = 0", "live/blob/face is a single value"},
        {"e['live/blob/face'] = np.zeros(3)", "live/blob/face has type f8"},
        {"e['live/blob/face'] = np.zeros(3, 'i2')", "live/blob/face has type i2"},
        {"e['live/blob/bounds'].shape = (3, 2, 3)", "live/blob/bounds has shape (3, 2, 3), not (3, 3, 2)"},
        {"e['live/blob/charge'] = [1.]", "live/blob/charge has 1 rows, but live/blob/slice has 3"},
        {"e['live/slice/span'] = [1.]", "live/slice/span has 1 rows"},
        {"e['live/activity/value'] = []", "live/activity/value has 0 rows"},
        {"e['live/blob/slice'][2] = 2**32", "live/blob/slice, row 2: 4294967296 is out of range"},
        {"e['live/blob/charge'][1] = 1e300", "live/blob/charge, row 1: 1e+300 is out of range"},
        {"e['live/activity/value'][1] = np.nan", "live/activity/value, row 1: nan is not finite"},
        {"e['live/slice/start'][1] = -2**42", "live/slice/start, row 1:"},
        {"e['live/slice/span'][1] = 0", "live/slice/span, row 1: 0 ns is not positive"},
        {"e['dead/slice/span'][0] = 1e15", "dead/slice/span, row 0:"},
        {"e['live/activity/slice'][2] = -1", "live/activity/slice, row 2: -1 refers to none"},
        {"e['live/activity/channel'][1] = 8256",
         "live/activity/channel, row 1: the anode has no channel 8256"},
        {"e['live/activity/channel'][0] = 836", "live/activity/channel, row 2: this slice has channel 836"},
        {"e['live/blob/slice'][1] = 2", "live/blob/slice, row 1: 2 refers to none"},
        {"e['dead/blob/face'][1] = 1", "dead/blob/face, row 1: the anode has no face 1"},
        {"e['live/blob/bounds'][2, 0] = -1, 837", "live/blob/bounds, row 2: [-1, 837) is no strip"},
        {"e['live/blob/bounds'][2, 1] = 835, 2401", "live/blob/bounds, row 2: [835, 2401) is no strip"},
        {"e['live/blob/bounds'][2, 2] = 999, 999", "live/blob/bounds, row 2: [999, 999) is no strip"},
        {"e['live/blob/bounds'][1, 2] = 20, 22", "live/blob/bounds, row 1: the strips do not cross"},
        {"e['live/links'][0, 1] = 3", "live/links, row 0: 3 refers to none"},
    };
    const ScratchDir scratch;
    std::string script = event_script;
    // Each call of `event()` builds new arrays, so no fault carries over to the next file. One
    // Python run writes all files, named by the index of their case.
    for (std::size_t i = 0; i < cases.size(); ++i)
        script += String::format("e = event(); %s; np.savez('%d', **e)\n", cases[i].first, i);
    python(script);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Some faults can only show in the conversions, since reading is not given the anode whose
        // channels and faces are checked. All steps therefore run under one check.
        const auto load = [&] {
            const EventTables event = read_event_file(String::format("%d.npz", i), true);
            live_cluster(event, *anode());
            dead_cluster(event, *anode());
        };
        // The statement is printed on failure to show which case it was.
        EXPECT_THAT(error_from(load), HasSubstr(cases[i].second)) << cases[i].first;
    }
}

TEST(DataFiles, WhatIsReadAndWrittenAgainIsTheSameToNumPy)
{
    const ScratchDir scratch;
    // The tree's data are two-dimensional and lack row counts, so `as_pctree` would refuse them.
    // Only the file functions are tested here, and they must keep the shape.
    python(event_script + R"(
np.savez('event', **event())
np.savez('trees', **{'ident': -3, 'p/parents': np.int32([-1, 0]), 'p/data/3d/x': np.float32([[1, 2], [3, 4]])}))");
    write_event_file("event2.npz", read_event_file("event.npz", true));
    write_tree_file("trees2.npz", *read_tree_file("trees.npz"));
    // The member 'notes' is left out because it is no part of an event. Values are compared with a
    // tolerance, and types only for the trees, so an event may come back in other number types.
    python(R"(
for name in 'event', 'trees':
    a, b = np.load(name + '.npz'), np.load(name + '2.npz')
    assert a['ident'] == b['ident']
    for key in set(a) - {'notes', 'ident'}:
        assert a[key].shape == b[key].shape and np.allclose(a[key], b[key]), key
        assert name == 'event' or a[key].dtype == b[key].dtype, key)");
}

} // namespace
} // namespace Korvex::Aux
