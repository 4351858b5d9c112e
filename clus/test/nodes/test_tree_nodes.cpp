/*
 * Checks how imaged clusters become point cloud trees. The helpers build slices, blobs and a
 * cluster graph by hand; `build` then runs a new `PointTreeBuilding` node on them, with the live
 * input first and the dead one second, and `tree_of` takes one tree out of the result. The tests
 * follow the data from the graph to clusters, to the clouds of each blob and to the channel tables
 * at the root. `BlobSampling` is tested beside it, and a whole simulated track closes the file.
 */
#include "KorvexAux/SimpleImaging.h"
#include "KorvexAux/TensorDM.h"
#include "KorvexIface/IBlobSampling.h"
#include "KorvexIface/IClusterFaninTensorSet.h"
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"
#include "support/Clouds.h"
#include "support/Components.h"
#include "support/Scene.h"

#include <numeric>

using namespace Korvex;
using namespace Korvex::Test;
using namespace testing;
using PointCloud::Dataset;
using PointCloud::Tree::named_pointclouds_t;
using PointCloud::Tree::node_t;

namespace {

/// Drift positions are a tenth of the time.
const SceneOptions slow{.params = {.face = 1, .drift_speed = 0.1, .time_offset = 0}};

/// A hexagon around y = 0, z = 3004.5 mm.
const RayGrid::wire_ranges_t hexagon{{{834, 839}, {834, 839}, {999, 1004}}};

// The charge is left out because `slice_at` gives 30 to every reading; the tests vary only the
// uncertainty, which decides between active and dead.
struct Reading {
    int channel;
    float uncertainty;
};

// Each slice lasts 2000, which is 200 in x at the drift speed of `slow`.
ISlice::pointer slice_at(double start, const std::vector<Reading>& readings = {})
{
    std::vector<Measurement> activity;
    for (const auto& [channel, uncertainty] : readings)
        activity.push_back({anode(1)->channel(channel), 30, uncertainty});
    return std::make_shared<Aux::SimpleSlice>(0, start, 2000, activity);
}

IBlob::pointer blob_at(double start, float charge = 1, const RayGrid::wire_ranges_t& wires = hexagon)
{
    return std::make_shared<Aux::SimpleBlob>(0, charge, wires, slice_at(start), anode(1)->face(1));
}

// The edges refer to positions in `vertices`, so the order of that list matters.
ICluster::pointer imaged(const std::vector<cluster_node_t>& vertices,
                         const std::vector<cluster_graph_t::edge_t>& edges = {}, int ident = 42)
{
    cluster_graph_t graph;
    for (const cluster_node_t& vertex : vertices)
        graph.add_vertex(vertex);
    for (const auto& [a, b] : edges)
        graph.add_edge(a, b);
    return std::make_shared<Aux::SimpleCluster>(ident, std::move(graph));
}

// Makes the component anew from the standard settings with `changes` laid over them, so a
// configuration error also surfaces in this call.
ITensorSet::pointer build(const ICluster::vector& inputs, const Configuration& changes = {})
{
    const Configuration cfg = with(tree_building_config(slow), changes);
    ITensorSet::pointer out;
    EXPECT_TRUE((*component<IClusterFaninTensorSet>("PointTreeBuilding", cfg))(inputs, out));
    return out;
}

// Replaces the `3d` sampler. For `PointTreeBuilding` the settings have to ask for the `stepped`
// strategy, because the builder needs the wire steps which that strategy reports.
Configuration sampling_with(const std::string& sampler_cfg)
{
    Configuration cfg;
    cfg["samplers"]["3d"] = make_component("BlobSampler", json(sampler_cfg));
    return cfg;
}

// The 42 is the default ident of `imaged`, which the datapath takes over.
std::unique_ptr<node_t> tree_of(const ITensorSet::pointer& set, const std::string& kind)
{
    return Aux::TensorDM::as_pctree(set->tensors(), "pointtrees/42/" + kind);
}

/// The clouds of the only blob, given as both live and dead.
named_pointclouds_t blob_clouds(const IBlob::pointer& blob, const std::string& kind)
{
    const auto root = tree_of(build({imaged({{blob}}), imaged({{blob}})}), kind);
    return root->child_nodes().front()->child_nodes().front()->value.local_pcs();
}

// Skips the charge and the three center coordinates, the first 4 arrays. The 13 that remain are
// integers, compared in the order of their keys.
std::vector<int> integers(const Dataset& scalar)
{
    std::vector<int> row;
    for (const std::string& name : scalar.keys() | std::views::drop(4))
        row.push_back(values<int>(scalar, name).at(0));
    return row;
}

TEST(PointTreeBuilding, LinkedBlobsShareAClusterAndAreCountedThroughTheTree)
{
    // The edge between vertices 3 and 1 joins the blobs with charges 3 and 1. The blob with charge
    // 2 is linked only to the slice, which adds no blob of its own.
    const auto live =
        imaged({{slice_at(0)}, {blob_at(0, 1)}, {blob_at(0, 2)}, {blob_at(0, 3)}}, {{3, 1}, {0, 2}});
    const auto root = tree_of(
        build({live, imaged({})}, sampling_with(R"({"strategy": "stepped", "extra": ["blob_index"]})")),
        "live");

    std::vector<std::vector<std::pair<double, std::uint64_t>>> charge_and_index;
    for (const auto& cluster : root->child_nodes()) {
        charge_and_index.emplace_back();
        for (const auto* blob : cluster->children()) {
            charge_and_index.back().emplace_back(
                values<double>(*blob->find_pc("scalar"), "charge").at(0),
                values<std::uint64_t>(*blob->find_pc("3d"), "blob_index").at(0));
        }
    }
    // The index follows the tree, not the input: the first cluster takes 0 and 1, so the blob with
    // charge 2 gets index 2 although it came before the one with charge 3.
    EXPECT_THAT(charge_and_index, ElementsAre(ElementsAre(Pair(1, 0), Pair(3, 1)), ElementsAre(Pair(2, 2))));
}

TEST(PointTreeBuilding, ALiveBlobHasPointsTheirViewsAndASummary)
{
    const named_pointclouds_t clouds = blob_clouds(blob_at(-750, 1200.5), "live");
    const std::vector<Point> points = points_of(clouds.at("3d"));
    ASSERT_GT(points.size(), 2);

    // Each view holds the drift position and the pitch z cos(a) - y sin(a). The angle must be the
    // rounded 1.0472: with an exact third of pi the pitch at z = 3004.5 would be off by about
    // 0.006, far beyond the tolerance of 1e-9.
    for (const auto& [name, angle] : {std::pair{"2dp0", 1.0472}, {"2dp1", -1.0472}, {"2dp2", 0.0}}) {
        EXPECT_THAT(values<double>(clouds.at(name), "x"), Each(-75));
        std::vector<double> pitches;
        for (const Point& point : points)
            pitches.push_back(point.z() * std::cos(angle) - point.y() * std::sin(angle));
        EXPECT_THAT(values<double>(clouds.at(name), "y"), Pointwise(DoubleNear(1e-9), pitches)) << name;
    }

    const Dataset& scalar = clouds.at("scalar");
    const Point mean = std::accumulate(points.begin(), points.end(), Point{}) / points.size();
    EXPECT_THAT(values<double>(scalar, "charge"), ElementsAre(1200.5));
    for (int axis = 0; const char* name : {"center_x", "center_y", "center_z"})
        EXPECT_THAT(values<double>(scalar, name), ElementsAre(DoubleEq(mean[axis++])));
    // The slice runs from -750 to 1250. In ticks of 500 that is -1.5 to 2.5, cut toward zero to -1
    // and 2. The last four values are the steps and planes that the `stepped` strategy reports for
    // three planes with 5 wires each.
    EXPECT_THAT(integers(scalar),
                ElementsAre(points.size(), -1, 2, 834, 839, 834, 839, 999, 1004, 3, 3, 0, 1));
}

TEST(PointTreeBuilding, DeadCornersStayAtTheWiresAndLiveOnesSpanTheSlice)
{
    const named_pointclouds_t dead = blob_clouds(blob_at(1250), "dead");
    EXPECT_THAT(dead, ElementsAre(Key("corner"), Key("scalar")));
    // A dead blob is not sampled, so it has 0 points and -1 for the steps and planes. Its slice
    // runs from 1250 to 3250, which is 2.5 to 6.5 ticks, cut to 2 and 6.
    EXPECT_THAT(integers(dead.at("scalar")),
                ElementsAre(0, 2, 6, 834, 839, 834, 839, 999, 1004, -1, -1, -1, -1));

    const std::vector<Point> outline = points_of(dead.at("corner"));
    EXPECT_THAT(outline, AllOf(SizeIs(6), Each(Property(&Point::x, 0))));
    std::vector<Point> drifted;
    // The live blob repeats the outline at both ends of its slice, 1250 * 0.1 = 125 and 3250 * 0.1
    // = 325, with all corners of the start first. The order matters, since `Pointwise` compares by
    // position.
    for (const double x : {125, 325}) {
        for (const Point& corner : outline)
            drifted.emplace_back(x, corner.y(), corner.z());
    }
    EXPECT_THAT(points_of(blob_clouds(blob_at(1250), "live").at("corner")), Pointwise(SamePoint(), drifted));
}

TEST(PointTreeBuilding, TheRootHoldsActiveChannelsAndDeadWires)
{
    // Channel 2410 is wire 10 of v. An uncertainty of exactly 1e10 is both active and dead.
    const auto live =
        imaged({{slice_at(8000, {{4805, 1e12}})}, {slice_at(1250, {{2410, 4}, {4805, 1e12}, {4802, 1e10}})}});
    const auto root = tree_of(build({live, imaged({})}), "live");
    const named_pointclouds_t& clouds = root->value.local_pcs();
    // Plane 0 has no reading and so gets no cloud, and only plane 2 has dead wires.
    ASSERT_THAT(clouds, ElementsAre(Key("ctpc_f1p1"), Key("ctpc_f1p2"), Key("dead_winds_f1p2")));

    const Dataset& v = clouds.at("ctpc_f1p1");
    for (const auto& [name, expected] :
         {std::pair{"x", 125.0}, {"y", -976.5}, {"charge", 30}, {"charge_err", 4}})
        EXPECT_THAT(values<double>(v, name), ElementsAre(DoubleNear(expected, 1e-9))) << name;
    for (const auto& [name, expected] : {std::pair{"cident", 2410}, {"wind", 10}, {"slice_index", 2}})
        EXPECT_THAT(values<int>(v, name), ElementsAre(expected)) << name;
    // Wire 5 of this plane, channel 4805, is missing here: its uncertainty of 1e12 makes it dead
    // only.
    EXPECT_THAT(values<int>(clouds.at("ctpc_f1p2"), "wind"), ElementsAre(2));

    const Dataset& dead = clouds.at("dead_winds_f1p2");
    // A dead wire covers all its slices, widened by 1 at both ends. Wire 2 has one slice from 125
    // to 325 and gets 124 to 326. Wire 5 also has the slice from 8000 to 10000, so it reaches
    // 1001. The later slice comes first in the input, so the beginning must be a minimum and not
    // the first value seen.
    EXPECT_THAT(values<int>(dead, "wind"), ElementsAre(2, 5));
    EXPECT_THAT(values<double>(dead, "xbeg"), ElementsAre(124, 124));
    EXPECT_THAT(values<double>(dead, "xend"), ElementsAre(326, 1001));
}

TEST(PointTreeBuilding, OneInputGivesOnlyALiveTreeAndNoInputEndsTheStream)
{
    const ITensorSet::pointer out = build({imaged({})}, json(R"({"multiplicity": 1, "datapath": "fixed"})"));
    EXPECT_EQ(out->ident(), 42);
    EXPECT_TRUE(Aux::TensorDM::as_pctree(out->tensors(), "fixed/live"));
    EXPECT_FALSE(Aux::TensorDM::as_pctree(out->tensors(), "fixed/dead"));

    // An empty list and a list of nulls alone both end the stream. A null beside a good input is
    // an error, as the next test shows.
    EXPECT_FALSE(build({}));
    EXPECT_FALSE(build({nullptr, nullptr}));
}

TEST(PointTreeBuilding, RefusesBadInputAndSettings)
{
    const ICluster::pointer good = imaged({{blob_at(0)}});
    // The last plane is limited to wire 0, far from where the other two ranges cross. The blob has
    // no area, and its sampled cloud is empty.
    const ICluster::pointer shapeless = imaged({{blob_at(0, 1, {{{834, 839}, {834, 839}, {0, 1}}})}});
    // The builder's face is 1. An error of the helper's names the helper.
    const std::string faceless_helper = make_component("SimpleClusGeomHelper", json(R"({"a0f0": {}})"));
    Configuration faceless;
    faceless["geom_helper"] = faceless_helper;

    // The cases with an empty input list are about settings. Such a list would only end the
    // stream, so their errors have to come from configuring. The blob at 1e15 starts at tick 2e12,
    // more than a 32-bit integer can hold.
    const struct {
        ICluster::vector inputs;
        Configuration changes;
        std::string message;
    } cases[] = {
        {{nullptr, good}, {}, "missing 1 input tensors "},
        {{good}, {}, "unexpected multiplicity got 1 want 2"},
        {{good, imaged({}, {}, 43)}, {}, "ident mismatch between live and dead clusters"},
        {{shapeless, good}, {}, "empty point cloud"},
        {{good, imaged({{blob_at(1e15)}})}, {}, "too many ticks"},
        {{good, good}, faceless, faceless_helper + ": failed to find params for apa 0 face 1"},
        {{good, good}, sampling_with("{}"), "\"max_wire_interval\""},
        {{good, good}, sampling_with(R"({"strategy": "stepped", "prefix": "p"})"), "\"x\""},
        {{}, json(R"({"multiplicity": 3})"), "multiplicity must be 1 or 2"},
        {{}, json(R"({"face": null})"), "failed to get face 0"},
        {{}, json(R"({"samplers": null})"), "add at least one entry"},
        {{}, json(R"({"samplers": {"3d": ""}})"), "empty type/name for sampler \"3d\""},
        {{}, json(R"({"samplers": {}})"), "m_samplers must have \"3d\" sampler"},
    };
    for (const auto& bad : cases)
        EXPECT_THAT(error_from([&] { build(bad.inputs, bad.changes); }), HasSubstr(bad.message));
}

TEST(BlobSampling, GivesEachBlobACloudFromEachSampler)
{
    Configuration cfg = sampling_with(R"({"extra": ["blob_index"]})");
    cfg["samplers"]["outline"] = make_component("BlobSampler", json(R"({"strategy": "corner"})"));
    const auto node = component<IBlobSampling>("BlobSampling", cfg);

    ITensorSet::pointer out;
    (*node)(std::make_shared<Aux::SimpleBlobSet>(12, IBlob::vector{blob_at(0), nullptr, blob_at(0)}), out);
    EXPECT_EQ(out->ident(), 12);
    const auto root = Aux::TensorDM::as_pctree(out->tensors(), "pointtrees/12");
    ASSERT_EQ(root->nchildren(), 2);
    const named_pointclouds_t& last = root->children().back()->local_pcs();
    EXPECT_THAT(values<std::uint64_t>(last.at("3d"), "blob_index"), ElementsAre(2));
    // The `corner` strategy samples the outline at one time, which gives 6 points; the `corner`
    // cloud of a live blob in the tree has 12.
    EXPECT_EQ(last.at("outline").size_major(), 6);

    // `out` still holds the set of the first call, so this also shows that the end of the stream
    // clears it.
    EXPECT_TRUE((*node)(nullptr, out));
    EXPECT_FALSE(out);
}

TEST(PointTreeBuilding, ATrackLiesWhereItWasAndBreaksAtDeadWires)
{
    for (const int sign : {1, -1}) {
        // The track is mirrored in x for the other drift direction. `sign < 0` also becomes the
        // face, 0 or 1.
        const auto along = [sign](double z) { return Point{sign * (500 + z / 4), z / 8, 2000 + z}; };
        const Scene scene(
            {{along(0), along(600)}},
            {.dead_stretches = {{along(280), along(320)}}, .drift_sign = sign, .params = {.face = sign < 0}});
        EXPECT_EQ(scene.nclusters(), 2);
        EXPECT_GT(scene.nblobs(), 50);
        EXPECT_GT(scene.dead().nchildren(), 0);
        // The dead stretch covers 280 to 320 along z. The points at 0 and 250 lie on one side of
        // it, and 250 and 350 on different sides.
        EXPECT_TRUE(scene.together(along(0), along(250)));
        EXPECT_FALSE(scene.together(along(250), along(350)));
        EXPECT_LT(scene.cluster_at(along(500)).get_closest_dis(along(500)), 6);

        // The points, the channel activity and the dead wires agree with each other.
        const int face = scene.live().get_params().face;
        // The first three numbers say in which planes there is live charge near the point, the
        // last three in which planes it lies on dead wires. At 100 the track is seen by all
        // planes, at 300 by none.
        EXPECT_THAT(scene.live().test_good_point(along(100), face, 6, 1), ElementsAre(1, 1, 1, 0, 0, 0));
        EXPECT_THAT(scene.live().test_good_point(along(300), face, 6, 1), ElementsAre(0, 0, 0, 1, 1, 1));
    }
}

} // namespace
