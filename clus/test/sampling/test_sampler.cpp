/*
 * Checks where a `BlobSampler` puts points in a blob, at which times, and which extra arrays it
 * adds. `square_anode` has wires along the axes and one diagonal, so expected positions can be
 * computed by hand from ray numbers. `blob_of` cuts a blob out of this face, `sample` runs a newly
 * configured sampler on it, and `cloud` keeps only the points. The later tests cover wires outside
 * the plane, faces that do not list all channels, repeated configuration and settings that must be
 * refused.
 */
#include "KorvexAux/SimpleImaging.h"
#include "KorvexIface/IBlobSampler.h"
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"
#include "support/Clouds.h"
#include "support/Components.h"

#include <chrono>
#include <numbers>
#include <regex>

using namespace Korvex;
using namespace Korvex::Test;
using namespace testing;
using PointCloud::Dataset;

namespace {

/// A face on which positions can be worked out by hand: ray g of u lies at y = 2 g, ray g of v at z = 2 g,
/// and ray g of w on the diagonal y + z = 4 g - 1. Channels start at 0, 100 and 200.
IAnodePlane::pointer square_anode(int drift_sign = 1)
{
    Configuration cfg = json(R"({"faces": [{"face": 0, "x": 7, "y": [0, 200], "z": [0, 200], "planes": [
        {"pitch": 2, "start": 0, "wires": 100, "first_channel": 0},
        {"angle": 0, "pitch": 2, "start": 0, "wires": 100, "first_channel": 100},
        {"wires": 100, "first_channel": 200}]}]})");
    Configuration& face = cfg["faces"][0];
    face["drift_sign"] = drift_sign;
    // A wire's pitch coordinate is z cos(a) - y sin(a). Here that leaves y alone, and at minus 45
    // degrees it is (y + z) / sqrt(2); the factors of sqrt(2) in the last plane cancel this to
    // give y + z = 4 g - 1.
    face["planes"][0]["angle"] = -std::numbers::pi / 2;
    face["planes"][2]["angle"] = -std::numbers::pi / 4;
    face["planes"][2]["pitch"] = 4 / std::numbers::sqrt2;
    face["planes"][2]["start"] = -1 / std::numbers::sqrt2;
    // The sign is part of the name, so the two anodes exist side by side as separate components.
    return configure_anode(String::format("UniformAnode:square%d", drift_sign), cfg);
}

const RayGrid::wire_ranges_t rectangle{{{10, 12}, {20, 23}, {0, 100}}}; // y 20 to 24, z 40 to 46
const RayGrid::wire_ranges_t triangle{{{10, 12}, {20, 23}, {0, 16}}};   // of that, y + z below 63
// The diagonal rays 50 and 51 lie at y + z = 199 and 203, while the other two ranges end at 24 +
// 46 = 70.
const RayGrid::wire_ranges_t nowhere{{{10, 12}, {20, 23}, {50, 51}}};

IBlob::pointer blob_of(const RayGrid::wire_ranges_t& wires, double start = 0, int drift_sign = 1)
{
    // Both anodes are made once, on the first call, and shared by all later blobs.
    static const std::array anodes{square_anode(1), square_anode(-1)};
    const IAnodePlane& anode = *anodes[drift_sign < 0];
    // Channel 11 is the u wire whose center is y = 23. Channel 0 has charge too, so that a point
    // just outside the plane would be noticed if it took over the charge of the first wire.
    const std::vector<Measurement> activity{{anode.channel(11), 50, 5}, {anode.channel(0), 70, 7}};
    const auto slice = std::make_shared<Aux::SimpleSlice>(4, start, 2000, activity);
    return std::make_shared<Aux::SimpleBlob>(9, 1000, wires, slice, anode.face(0));
}

std::tuple<Dataset, Dataset> sample(const std::string& cfg, const IBlob::pointer& blob, int index = 0)
{
    // `index` ends up in the `blob_index` array; it does not choose a blob.
    return component<IBlobSampler>("BlobSampler", json(cfg))->sample_blob(blob, index);
}

Dataset cloud(const std::string& cfg, const IBlob::pointer& blob = blob_of(rectangle), int index = 0)
{
    return std::get<0>(sample(cfg, blob, index));
}

/// All pairs of a y and a z, in the plane of the wires.
std::vector<Point> lattice(const std::vector<double>& ys, const std::vector<double>& zs)
{
    std::vector<Point> points;
    for (const double y : ys) {
        for (const double z : zs)
            points.emplace_back(7, y, z);
    }
    return points;
}

TEST(BlobSampler, EachStrategyPlacesItsPoints)
{
    // Null picks the center, the mean of the corners. The triangle's corners are (20, 40), (20,
    // 43) and (23, 40), which gives (21, 41). `bounds` measures its steps afresh from each corner:
    // on a side of 6 a step of 2.5 gives points at 2.5 and 5. `grid` takes ray crossings without
    // the upper ray of each range, and drops (22, 42) from the triangle because 64 is above 63.
    // With ray 17 the limit is 67, so (22, 44) at 66 stays.
    const struct {
        std::string strategy;
        RayGrid::wire_ranges_t wires;
        std::vector<Point> expected;
    } cases[] = {
        {"null", rectangle, {{7, 22, 43}}},
        {R"("center")", triangle, {{7, 21, 41}}},
        {R"("corners")", rectangle, lattice({20, 24}, {40, 46})},
        {R"("edge")", triangle, {{7, 21.5, 40}, {7, 21.5, 41.5}, {7, 20, 41.5}}},
        {R"({"name": "bounds", "step": 2.5})",
         rectangle,
         {{7, 22.5, 40}, {7, 24, 42.5}, {7, 24, 45}, {7, 21.5, 46}, {7, 20, 43.5}, {7, 20, 41}}},
        {R"("grid")", rectangle, lattice({20, 22}, {40, 42, 44})},
        {R"("grid")", triangle, {{7, 20, 40}, {7, 20, 42}, {7, 22, 40}}},
        {R"({"name": "grid", "planes": [2, 0]})",
         {{{10, 12}, {20, 22}, {15, 18}}},
         {{7, 20, 43}, {7, 22, 41}}},
        {R"({"name": "grid", "step": 0.5})", rectangle, lattice({22}, {42, 44})},
        {R"({"name": "grid", "step": 2})", {{{10, 12}, {20, 23}, {0, 17}}}, lattice({22}, {42, 44})},
        {R"({"name": "grid", "step": 2})", triangle, {}},
        {R"(["center", "corner", "edge", "grid", "bound"])", nowhere, {}},
    };
    for (const auto& [strategy, wires, expected] : cases) {
        EXPECT_THAT(points_of(cloud(R"({"strategy": )" + strategy + "}", blob_of(wires))),
                    UnorderedPointwise(SamePoint(), expected))
            << strategy;
    }
}

TEST(BlobSampler, SteppedThinsTheWiresButKeepsTheOutermost)
{
    // u has the fewest wires, v the most, and w cuts at y + z = 63 and 75. A w wire spans 4 in y + z.
    const IBlob::pointer blob = blob_of({{{10, 12}, {20, 28}, {16, 19}}});
    const auto stepped = [&](const std::string& keys) {
        return points_of(cloud(R"({"strategy": {"name": "stepped")" + keys + "}}", blob));
    };
    EXPECT_THAT(stepped(""), Pointwise(SamePoint(), std::vector<Point>{
                                                        {7, 21, 47}, {7, 21, 53}, {7, 23, 41}, {7, 23, 47}}));
    // A fraction of 0.7 of the 8 wires is 5.6, cut to a step of 5: wires 20, 25 and 27, at z = 40,
    // 50 and 54 without an offset. With y = 22, the sum for 54 is 76 and falls outside.
    EXPECT_THAT(stepped(R"(, "max_step_fraction": 0.7, "offset": 0)"),
                Pointwise(SamePoint(), std::vector<Point>{{7, 20, 50}, {7, 20, 54}, {7, 22, 50}}));

    // This offset puts (u 10, v 20) 0.025 wires, and then 0.035 wires, before the cut.
    EXPECT_EQ(stepped(R"(, "offset": 0.725)").size(), stepped(R"(, "offset": 0.715)").size() + 1);
}

TEST(BlobSampler, SteppedReportsItsStepsAndPlanes)
{
    // The steps fit a twelfth of the width, rounded down but at least 3: 71 wires give 5, 50 give
    // 4 and 12 give 3. On a tie the first plane is taken, but the same plane is not used for both
    // roles: widths 5, 5, 5 give plane 0 for most and plane 1 for fewest.
    const struct {
        std::array<int, 3> widths;
        std::vector<int> expected; // the steps for most and fewest wires, and their planes
    } cases[] = {
        {{24, 12, 40}, {3, 3, 2, 1}}, {{50, 71, 60}, {5, 4, 1, 0}}, {{5, 5, 5}, {3, 3, 0, 1}},
        {{4, 5, 5}, {3, 3, 1, 0}},    {{5, 5, 4}, {3, 3, 0, 2}},    {{4, 5, 4}, {3, 3, 1, 0}},
    };
    for (const auto& [widths, expected] : cases) {
        const IBlob::pointer blob = blob_of({{{0, widths[0]}, {0, widths[1]}, {0, widths[2]}}});
        const Dataset aux = std::get<1>(sample(R"({"strategy": "stepped"})", blob));
        std::vector<int> found;
        for (const char* name : {"max_wire_interval", "min_wire_interval", "max_wire_type", "min_wire_type"})
            found.push_back(values<int>(aux, name).at(0));
        EXPECT_EQ(found, expected);
    }
}

TEST(BlobSampler, PointsDriftByTheirSamplingTime)
{
    // The slice runs from 1000 to 3000. Two bins between the fractions 0.25 and 0.75 start at 1500
    // and 2000; the upper fraction itself is not sampled. The second strategy overrides `tbins`
    // and `tmin` for itself and samples at 1000.
    const std::string cfg =
        R"({"time_offset": 100, "drift_speed": 0.5, "tbins": 2, "tmin": 0.25, "tmax": 0.75,
        "extra": ["sample_strategy"], "strategy": [["center"], {"name": "center", "tbins": 1, "tmin": 0}]})";
    const Dataset points = cloud(cfg, blob_of(rectangle, 1000));
    EXPECT_THAT(values<float>(points, "t"), ElementsAre(1500, 2000, 1000));
    // x = 7 + 0.5 * (t + 100), so a time of 1500 gives 807. With the opposite drift sign the same
    // distance is subtracted: 7 - 800 = -793.
    EXPECT_THAT(values<double>(points, "x"), ElementsAre(807, 1057, 557));
    EXPECT_THAT(values<std::uint64_t>(points, "sample_strategy"), ElementsAre(0, 0, 1));

    EXPECT_THAT(values<double>(cloud(cfg, blob_of(rectangle, 1000, -1)), "x"),
                ElementsAre(-793, -1043, -543));
    EXPECT_EQ(cloud(R"({"tbins": 0})").size_major(), 0);
}

TEST(BlobSampler, ExtraPatternsChooseArraysByTheirWholeBareName)
{
    // `wire_index` is only part of `uwire_index`, and `blob` only part of `blob_ident`, so neither
    // pattern picks anything.
    EXPECT_THAT(cloud(R"({"extra": ["wire_index", "blob"]})").keys(), ElementsAre("x", "y", "z", "t"));
    // The patterns are matched against the names without the prefix, while the arrays carry it.
    // Their order is the sampler's own and not that of the patterns.
    EXPECT_THAT(cloud(R"({"prefix": "p_", "extra": ["vwire_.*", "blob_ident"]})").keys(),
                ElementsAre("p_x", "p_y", "p_z", "p_t", "p_blob_ident", "p_vwire_index", "p_vwire_coord"));
    EXPECT_EQ(cloud(R"({"extra": [".*"]})").keys().size(), 31);
}

TEST(BlobSampler, ExtraPatternsThatWouldBacktrackWithoutBoundAreRefused)
{
    // Each of these makes a backtracking matcher try exponentially many ways on a name of 15 characters.
    std::string longest;
    // 199 groups of 5 characters and the final `y` make a pattern of 996 characters. A name that
    // does not end in `y` cannot match, so a plain backtracking matcher would try every way of
    // splitting it.
    while (longest.size() < 995)
        longest += "(.*)*";
    longest += "y";
    // In the second entry `.*` has already picked every array, yet the pattern after it must still
    // be refused.
    const std::string patterns[] = {R"("(.*)*(.*)*y")", R"(".*", "(.*)*(.*)*y")", '"' + longest + '"',
                                    R"("([a-z_]|[a-z])*y")"};
    for (const std::string& pattern : patterns) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_THAT(error_from([&] { cloud(R"({"extra": [)" + pattern + "]}"); }),
                    MatchesRegex(R"("extra": the pattern ".*" is too complex to match "[a-z_]+")"))
            << pattern;
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
        // The bound is generous; it only tells a matcher that gives up early from one that runs
        // through all the ways.
        EXPECT_LT(seconds.count(), 10) << pattern;
    }
    // Patterns that backtrack a little still pick what they did.
    EXPECT_THAT(cloud(R"({"extra": ["(.*)(.*)wire_index", "(bl|sl)(ob|ice)_(.*)ident"]})").keys(),
                ElementsAre("x", "y", "z", "t", "blob_ident", "slice_ident", "uwire_index", "vwire_index",
                            "wwire_index"));
}

TEST(BlobSampler, ExtraArraysDescribeTheBlobAndTheNearestWires)
{
    // The center is y = 23, z = 43. That is u wire 23 / 2, cut to 11, v wire 43 / 2, cut to 21,
    // and w wire (66 + 1) / 4, cut to 16. The channels add 0, 100 and 200. Channel 121 has no
    // reading in the slice, so its charge is 0.
    const Dataset point = cloud(R"({"extra": [".*"]})", blob_of({{{10, 13}, {20, 23}, {0, 100}}}, 500), -1);
    const std::map<std::string, int> integers{
        {"blob_ident", 9},       {"slice_ident", 4},      {"uwire_index", 11},     {"vwire_index", 21},
        {"wwire_index", 16},     {"uchannel_ident", 11},  {"vchannel_ident", 121}, {"wchannel_ident", 216},
        {"vchannel_attach", 21}, {"wchannel_attach", 16},
    };
    const std::map<std::string, double> numbers{
        {"slice_start", 500}, {"slice_span", 2000}, {"upitch_coord", 23}, {"vpitch_coord", 43},
        {"vwire_coord", 23},  {"ucharge_val", 50},  {"ucharge_unc", 5},   {"vcharge_val", 0},
    };
    for (const auto& [name, expected] : integers)
        EXPECT_THAT(values<int>(point, name), ElementsAre(expected)) << name;
    for (const auto& [name, expected] : numbers)
        EXPECT_THAT(values<double>(point, name), ElementsAre(DoubleNear(expected, 1e-9))) << name;
    // The array is unsigned, so the index -1 passed above appears as the largest value.
    EXPECT_THAT(values<std::uint64_t>(point, "blob_index"), ElementsAre(SIZE_MAX));
}

TEST(BlobSampler, APointBeyondThePlaneKeepsItsWireIndexAndHasNoChannel)
{
    // An offset of -0.5 moves the first u wire to y = -1, half a wire below the plane. Only the
    // point with z = 3 remains, since its sum of 2 lies between the w cuts -1 and 7.
    const Dataset below = cloud(R"({"extra": ["u.*"], "strategy": {"name": "stepped", "offset": -0.5}})",
                                blob_of({{{0, 1}, {0, 3}, {0, 2}}}));
    EXPECT_THAT(values<int>(below, "uwire_index"), ElementsAre(-1));
    EXPECT_THAT(values<int>(below, "uchannel_ident"), ElementsAre(-1));
    EXPECT_THAT(values<int>(below, "uchannel_attach"), ElementsAre(-1));
    // Channel 0 holds a charge of 70, so 0 shows that the index was not moved to the nearest wire.
    EXPECT_THAT(values<double>(below, "ucharge_val"), ElementsAre(0));
}

/// A plane that lists only its first channel.
struct SparsePlane : IWirePlane {
    IWirePlane::pointer whole;
    // This initializer reads `whole`, which must therefore stay declared before it: members are
    // initialized in the order of their declaration.
    IChannel::vector listed{whole->channels().front()};

    explicit SparsePlane(IWirePlane::pointer plane) : whole(std::move(plane)) {}
    WirePlaneId planeid() const override { return whole->planeid(); }
    const Pimpos& pimpos() const override { return whole->pimpos(); }
    const IWire::vector& wires() const override { return whole->wires(); }
    const IChannel::vector& channels() const override { return listed; }
};

struct SparseFace : IAnodeFace {
    IAnodeFace::pointer whole;
    IWirePlane::vector sparse;

    explicit SparseFace(IAnodeFace::pointer face) : whole(std::move(face))
    {
        // Reads from the member, because the parameter `face` has been moved from.
        for (const IWirePlane::pointer& plane : whole->planes())
            sparse.push_back(std::make_shared<SparsePlane>(plane));
    }
    int ident() const override { return whole->ident(); }
    const IWirePlane::vector& planes() const override { return sparse; }
    const RayGrid::Coordinates& raygrid() const override { return whole->raygrid(); }
};

TEST(BlobSampler, AnUnlistedChannelHasNoPositionButItsOwnCharge)
{
    const IBlob::pointer usual = blob_of(rectangle);
    // The single u wire 11 puts the center on channel 11, which is not the one listed. Its
    // position in the list is therefore -1, but the slice still has a charge of 50 for it.
    const auto blob =
        std::make_shared<Aux::SimpleBlob>(0, 1, RayGrid::wire_ranges_t{{{11, 12}, {20, 23}, {0, 100}}},
                                          usual->slice(), std::make_shared<SparseFace>(usual->face()));
    const Dataset point = cloud(R"({"extra": ["u.*"]})", blob);
    EXPECT_THAT(values<int>(point, "uchannel_attach"), ElementsAre(-1));
    EXPECT_THAT(values<double>(point, "ucharge_val"), ElementsAre(50));
}

TEST(BlobSampler, ConfiguringAgainAddsStrategiesAndKeepsAllButTheExtras)
{
    // Without a strategy in the settings the first call adds `center`. The second call adds the 4
    // corners to it, so the blob gets 1 + 4 = 5 points.
    const std::string tn = make_component("BlobSampler", json(R"({"tmin": 0.5, "extra": ["nothing"]})"));
    const auto configurable = Factory::lookup_tn<IConfigurable>(tn);
    configurable->configure(json(R"({"strategy": {"name": "corner", "drift_speed": 1}})"));

    EXPECT_EQ(
        std::get<0>(Factory::lookup_tn<IBlobSampler>(tn)->sample_blob(blob_of(rectangle), 0)).size_major(),
        5);
    // The defaults follow the current state: `tmin` stays at 0.5, while `extra` is emptied by a
    // call that does not mention it. The drift speed of 1 belonged to one strategy and leaves the
    // general value alone.
    EXPECT_EQ(configurable->default_configuration(),
              json(R"({"time_offset": 0.0, "drift_speed": 0.0016, "prefix": "", "tbins": 1, "tmin": 0.5,
                       "tmax": 1.0, "extra": [], "strategy": "center"})"));
}

TEST(BlobSampler, RefusesWhatItCannotSample)
{
    // The percent sign in an unknown name must come out as written. A step of 0.001 on the
    // rectangle's outline, which is 20 long, makes about 20,000 points, and 1000 time bins would
    // turn them into 20 million.
    const std::pair<std::string, std::string> cases[] = {
        {R"([5])", "unsupported strategy type"},
        {R"("Center %s")", "unknown strategy: Center %s"},
        {R"({"name": "edge", "tbins": -1})", "\"tbins\""},
        {R"({"name": "edge", "tbins": 2000000000})", "\"tbins\""},
        {R"({"name": "grid", "planes": [0, 1, 2]})", "illegal size for Grid.planes: 3"},
        {R"({"name": "grid", "planes": [1, 1]})", "\"planes\""},
        {R"({"name": "grid", "planes": [-1, 2]})", "\"planes\""},
        {R"({"name": "bound", "step": 0})", "\"step\""},
        {R"({"name": "bound", "step": 1e-300})", "\"step\""},
        {R"({"name": "bound", "step": 0.001, "tbins": 1000})", "\"tbins\""},
        {R"({"name": "stepped", "min_step_size": 0.9})", "\"min_step_size\""},
        {R"({"name": "stepped", "max_step_fraction": 1e30})", "\"max_step_fraction\""},
    };
    for (const auto& [strategy, message] : cases) {
        const std::string cfg = R"({"strategy": )" + strategy + "}";
        EXPECT_THAT(error_from([&] { cloud(cfg); }), HasSubstr(message)) << strategy;
    }

    Configuration not_a_number;
    // JSON text cannot express this value, so it is set on the configuration directly.
    not_a_number["tmax"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THAT(error_from([&] { make_component("BlobSampler", not_a_number); }), HasSubstr("\"tmax\""));
    EXPECT_EQ(error_from([] { cloud("{}", nullptr); }), "can not sample null blob");
    // A malformed pattern keeps the exception type of the regex library, while one that is merely
    // too long gives a `ValueError`.
    EXPECT_THROW(cloud(R"({"extra": ["("]})"), std::regex_error);
    EXPECT_THROW(cloud(R"({"extra": [")" + std::string(100'000, 'x') + R"("]})"), ValueError);
}

} // namespace
