/*
 * Builds steps from their configuration through getClusteringFunction and checks that names, keys
 * and defaults reach the code that does the work. An Event holds the live and dead groupings and
 * the set of clusters at dead regions, hands them to a step and reports how many live clusters
 * remain. Most tests place pieces of track on a line and read the effect of a key from whether
 * they merge. The others count warnings, to see how many passes a repeated step makes and when a
 * requested stop ends it. The last tests cover how membership in the dead-region set survives or
 * is lost as clusters are replaced.
 */
#include "KorvexClus/ClusteringFuncs.h"
#include "KorvexTest/Support.h"
#include "KorvexUtil/Stop.h"
#include "support/Components.h"
#include "support/Sticks.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

/// An entry of "func_cfgs" from the end of a step's name and its keys.
Configuration entry(const std::string& step, const std::string& keys = "")
{
    // The keys are the inside of a JSON object, without braces, so an empty string gives a step
    // with its name alone.
    Configuration cfg = json("{" + keys + "}");
    cfg["name"] = "clustering_" + step;
    return cfg;
}

/// All that a step is called with.
struct Event {
    /// Gives the number of live clusters afterwards.
    std::size_t run(const Configuration& step)
    {
        // All three are passed on and may be changed by the step, so a second run on the same
        // event goes on from what the first one left.
        getClusteringFunction(step)(live.grouping(), dead.grouping(), connected_dead);
        return live.grouping().nchildren();
    }

    /// Adds the stretch between two places on a line through the detector.
    Cluster& add(const Vector& direction, double from, double to)
    {
        // The direction is scaled to unit length first, so from and to are true distances along
        // the line whatever vector is given.
        const Point origin{100, -800, 3000};
        return live.add(beads({{origin + direction.norm() * from, origin + direction.norm() * to}}, 1.4));
    }

    HandMade live{};
    HandMade dead{};
    cluster_set_t connected_dead{};
};

// Three directions for three kinds of limit: oblique is inclined to every axis, flat has no x
// component and prolonged runs almost along x.
constexpr Vector oblique{0.6, 0.64, 0.48};
constexpr Vector flat{0, 0.6, 0.8};
constexpr Vector prolonged{1, 0.03, 0.04};

TEST(Dispatch, RefusesUnknownNamesAndBadValuesWhenTheStepIsMade)
{
    // The name has to match as a whole. A capital letter or the missing digit of "connect1" is
    // enough for a refusal, and so is having no name at all.
    for (const char* text : {"{}", R"({"name": "Clustering_close"})", R"({"name": "clustering_connect"})"}) {
        EXPECT_THAT([&] { getClusteringFunction(json(text)); },
                    testing::ThrowsMessage<std::invalid_argument>("Unknown function name in configuration"));
    }
    for (const auto& [step, key] : {std::pair{"extend", "\"num_try\""},
                                    {"extend", "\"num_dead_try\""},
                                    {"extend_loop", "\"num_try\""},
                                    {"neutrino", "\"num_try\""}}) {
        // The key keeps its quotes, so the message has to name exactly that key and not merely a
        // longer one that contains it.
        const Configuration negative = entry(step, key + std::string(": -1"));
        EXPECT_THAT(error_from([&] { getClusteringFunction(negative); }), testing::HasSubstr(key));
    }
    EXPECT_THROW(getClusteringFunction(entry("close", R"("length_cut": "far")")), Json::Exception);
    // A null counts as a key left out, and a key that the step does not know is passed over
    // without an error.
    EXPECT_NO_THROW(getClusteringFunction(entry("close", R"("length_cut": null, "num_try": "ignored")")));
}

/// A track of 450 mm, and a piece that continues it after a gap.
struct BrokenTrack {
    Vector direction;
    // The distance between the end of the track and the start of the piece, measured along the
    // line.
    double gap;
    double piece = 450;
    bool at_dead_region = false;

    bool is_joined_by(const Configuration& step) const
    {
        Event event;
        const Cluster& track = event.add(direction, 0, 450);
        event.add(direction, 450 + gap, 450 + gap + piece);
        // Only the track is marked, never the piece, so a step that needs a dead region has to
        // start from the track.
        if (at_dead_region) event.connected_dead.insert(&track);
        return event.run(step) == 1;
    }
};

TEST(Dispatch, DefaultsSetTheLimitsOfEachStep)
{
    const Configuration across_dead = entry("extend", R"("flag": 4)");
    const Configuration loop = entry("extend_loop", R"("num_try": 1)");
    // Each row differs from its twin in one value, which lies on either side of the default limit.
    // Gaps of 1495 and 1505, for instance, bracket a reach of 1500. In the third row the twin
    // differs only in not being at a dead region.
    const struct {
        Configuration step;
        BrokenTrack joined, twin;
    } cases[] = {
        {entry("extend", R"("flag": 1)"), {prolonged, 1495}, {prolonged, 1505}},
        {across_dead, {oblique, 50, 33, true}, {oblique, 50, 24, true}},
        {across_dead, {oblique, 50, 450, true}, {oblique, 50, 450, false}},
        {entry("regular"), {prolonged, 445}, {prolonged, 455}},
        {entry("regular"), {oblique, 30, 160}, {oblique, 30, 130}},
        {entry("parallel_prolong"), {prolonged, 345, 100}, {prolonged, 355, 100}},
        {entry("close"), {oblique, 9.5, 50}, {oblique, 10.5, 50}},
        {loop, {prolonged, 1495}, {prolonged, 1505}},
        {loop, {flat, 270}, {flat, 305}},
        {loop, {oblique, 145}, {oblique, 155}},
        {loop, {oblique, 595, 450, true}, {oblique, 605, 450, true}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.joined.is_joined_by(c.step)) << "case " << &c - cases;
        EXPECT_FALSE(c.twin.is_joined_by(c.step)) << "case " << &c - cases;
    }
}

TEST(Dispatch, KeysReachTheirSteps)
{
    // The same track has to merge with the first keys and stay broken with the second, so the key
    // alone makes the difference. An empty string stands for the defaults. A gap of 30.5 between
    // cuts of 30.9 and 30.1 also shows that the fraction is kept: cut down to 30, both would spare
    // the piece.
    const struct {
        const char* step;
        const char* joining;
        const char* sparing;
        BrokenTrack track;
    } cases[] = {
        {"extend", R"("flag": 3)", "", {oblique, 50, 450, true}},
        {"extend", R"("flag": 3)", R"("flag": 3, "length_cut": 49.5)", {oblique, 50}},
        {"extend", R"("flag": 3)", R"("flag": 3, "num_try": 1)", {oblique, 50}},
        {"extend", R"("flag": 4)", R"("flag": 4, "length_2_cut": 120)", {oblique, 50, 100, true}},
        {"extend", R"("flag": 4)", R"("flag": 4, "num_dead_try": 0)", {oblique, 50, 100, true}},
        {"regular", R"("length_cut": 30.9)", R"("length_cut": 30.1)", {oblique, 30.5}},
        {"regular", R"("flag_enable_extend": false)", "", {oblique, 30, 130}},
        {"parallel_prolong", R"("length_cut": 400)", "", {prolonged, 355, 100}},
        {"close", R"("length_cut": 10.9)", "", {oblique, 10.5, 50}},
        {"extend_loop", R"("num_try": 1)", "", {oblique, 50}},
        {"neutrino", "", R"("num_try": 0)", {oblique, 50}},
    };
    for (const auto& [step, joining, sparing, track] : cases) {
        EXPECT_TRUE(track.is_joined_by(entry(step, joining))) << step << ' ' << joining;
        EXPECT_FALSE(track.is_joined_by(entry(step, sparing))) << step << ' ' << sparing;
    }
}

TEST(Dispatch, TheLiveDeadStepGetsTheDeadRegionsAndItsOffset)
{
    const auto joins = [](int wires_between, const std::string& keys) {
        Event event;
        // The dead blob begins this many wires after the last w wire of the first track and ends
        // at the first w wire of the second. It spans broad ranges of ticks, u and v, so only the
        // w gap on the first side can break the link.
        const int first = std::get<2>(event.add(oblique, 0, 300).get_uvwt_max()) + wires_between;
        const int end = std::get<2>(event.add(oblique, 400, 700).get_uvwt_min());
        event.dead.add({{.ticks = IndexRange{0, 9600}, .wires = {{{{0, 2400}, {0, 2400}, {first, end}}}}}});
        // Joining is not enough: the merged cluster must also have been entered in the set.
        return event.run(entry("live_dead", keys)) == 1 && event.connected_dead.size() == 1;
    };
    EXPECT_TRUE(joins(1, ""));
    EXPECT_FALSE(joins(2, ""));
    EXPECT_TRUE(joins(2, R"("dead_live_overlap_offset": 3)"));
}

TEST(Dispatch, TheGhostStepReadsItsCutInWholeMillimetres)
{
    const auto spares = [](std::optional<double> beyond_whole_length) {
        Event event;
        event.add(oblique, 0, 450);
        // The second cluster lies wholly on the first, so it is a ghost unless the cut spares it.
        const double length = event.add(oblique, 100, 200).get_length();
        Configuration step = entry("deghost");
        // With a length of 100.4, a cut of 100.999 is read as 100 and still spares the cluster,
        // though as written it exceeds the length. A cut of 101 no longer does.
        if (beyond_whole_length) step["length_cut"] = std::floor(length) + *beyond_whole_length;
        return event.run(step) == 2;
    };
    EXPECT_FALSE(spares(std::nullopt));
    EXPECT_TRUE(spares(0.999));
    EXPECT_FALSE(spares(1));
}

TEST(Dispatch, BridgesAreCheckedAgainstTheChannelsUnlessThatIsTurnedOff)
{
    // The check needs the anode, and so gives itself away where there is none.
    const auto run_without_anode = [](const Configuration& step) {
        Event event{.live = HandMade({.with_anode = false})};
        // One cluster in two pieces, the second starting 50 away from the first, so there is a gap
        // to be bridged.
        event.live.add(
            beads({{{1000, 1020, 3000}, {1000, -100, 3000}}, {{1050, 600, 3000}, {1400, 600, 3000}}}, 1.4));
        event.run(step);
    };
    for (const char* step : {"separate", "deghost"}) {
        EXPECT_EQ(error_from([&] { run_without_anode(entry(step)); }), "Anode is null") << step;
        EXPECT_NO_THROW(run_without_anode(entry(step, R"("use_ctpc": false)"))) << step;
    }
}

TEST(Dispatch, StepsWithoutKeysAnswerToTheirNames)
{
    // Each step finds something else to do here.
    const auto run = [](const std::string& step) {
        Event event;
        event.add(oblique, 0, 600);
        event.add(oblique, 650, 1250);
        for (const double z : {5000, 5200, 5400})
            event.live.add({{.points = {{1000, 0, z}}}});
        Cluster& scattered = event.live.add(beads({{{2300, 0, 8000}, {2500, 0, 8000}}}));
        for (const double x : {2700, 2900})
            event.live.add(scattered, {.points = {{x, 0, 8000}}});

        // Has to exist before the step runs, or the line that "ctpointcloud" prints would be
        // missed.
        const Capture output;
        const std::size_t nclusters = event.run(entry(step));
        return std::pair(nclusters, output.text().starts_with("Test CTPointCloud\n"));
    };
    // Six clusters go in: two tracks in line, three single points and one scattered cluster. Seven
    // and eight therefore mean that something was split, five and four that something was merged.
    EXPECT_EQ(run("ctpointcloud"), std::pair(6ul, true));
    EXPECT_EQ(run("examine_x_boundary"), std::pair(7ul, false));
    EXPECT_EQ(run("protect_overclustering"), std::pair(8ul, false));
    EXPECT_EQ(run("connect1"), std::pair(5ul, false));
    EXPECT_EQ(run("isolated"), std::pair(4ul, false));
}

TEST(Dispatch, RepeatedStepsMakeAsManyPassesAsAskedButOneInABusyEvent)
{
    // Every round of merging warns once of a cluster without blobs, and so can be counted.
    const auto rounds = [](const Configuration& step, std::size_t nclusters) {
        Event event;
        // The cluster without blobs that causes the warnings. It counts towards nclusters, so the
        // loop below adds one fewer.
        event.live.add({});
        while (event.live.grouping().nchildren() < nclusters)
            event.add(oblique, 0, 0);
        // Starts only once the event is complete, so the lines counted come from the step alone.
        const Capture warnings(std::cerr);
        event.run(step);
        return std::ranges::count(warnings.text(), '\n');
    };
    // By default, 1100 clusters give no pass and 1101 give one, which has four rounds. With three
    // tries asked for, 1100 clusters get 3 × 4 = 12 rounds, but 1101 get a single pass of 4. The
    // neutrino step has one round per pass and keeps all three even at 1101.
    EXPECT_EQ(rounds(entry("extend_loop"), 1100), 0);
    EXPECT_EQ(rounds(entry("extend_loop"), 1101), 4);
    EXPECT_EQ(rounds(entry("extend_loop", R"("num_try": 3)"), 1100), 12);
    EXPECT_EQ(rounds(entry("extend_loop", R"("num_try": 3)"), 1101), 4);
    EXPECT_EQ(rounds(entry("neutrino"), 1), 1);
    EXPECT_EQ(rounds(entry("neutrino", R"("num_try": 3)"), 1101), 3);
}

/// Counts the lines written to it, and requests a stop as the first one ends.
class StopAtFirstLine : public std::streambuf {
public:
    int lines = 0;

protected:
    // No buffer is ever set, so every character written arrives here one at a time.
    int_type overflow(int_type next) override
    {
        // The count goes up only for line ends, since the second condition is not evaluated for
        // other characters.
        if (traits_type::eq_int_type(next, '\n') && lines++ == 0) Stop::request();
        // Returning the end-of-file value would tell the stream that writing had failed, and later
        // lines would be lost.
        return traits_type::not_eof(next);
    }
};

TEST(Dispatch, ARequestToStopGivesUpTheRepeatedStepsBeforeTheirNextPass)
{
    // As in the count of passes, each round of merging warns once, here as the first round asks for a stop.
    const auto rounds_until_stopped = [](const Configuration& step) {
        Event event;
        event.live.add({});
        event.add(oblique, 0, 0);
        StopAtFirstLine warnings;
        std::streambuf* const before = std::cerr.rdbuf(&warnings);
        EXPECT_THROW(event.run(step), Stop::Requested) << step["name"].asString();
        // The stream must get its old buffer back before the local one is destroyed, and the
        // request must be withdrawn, or it would stop the steps of later tests too.
        std::cerr.rdbuf(before);
        Stop::withdraw();
        return warnings.lines;
    };
    // The stop is requested in the first round, yet all four rounds of that pass are finished. It
    // takes effect only before the second pass.
    EXPECT_EQ(rounds_until_stopped(entry("extend_loop", R"("num_try": 3)")), 4);
    EXPECT_EQ(rounds_until_stopped(entry("neutrino", R"("num_try": 3)")), 1);
}

TEST(Dispatch, LaterPassesOfTheExtensionGoOnFromTheFirstButReachLessFar)
{
    // Only the first piece touches a dead region, and only the second is within its reach.
    const auto clusters_left = [](int passes, double last_gap, double first = 450, double second = 450) {
        Event event;
        // The pieces lie at 450 - first to 450, then from 850 on, and the third follows after
        // last_gap. The first gap is thus 400 in every case.
        event.connected_dead.insert(&event.add(oblique, 450 - first, 450));
        event.add(oblique, 850, 850 + second);
        event.add(oblique, 850 + second + last_gap, 1300 + second + last_gap);
        return event.run(entry("extend_loop", String::format(R"("num_try": %d)", passes)));
    };
    // One pass joins the first two and leaves two clusters. A second pass goes on from the merged
    // one and bridges 345 but not 355.
    EXPECT_EQ(clusters_left(1, 345), 2u);
    EXPECT_EQ(clusters_left(2, 345), 1u);
    EXPECT_EQ(clusters_left(2, 355), 2u);

    // The second pass goes on only from 500 mm.
    EXPECT_EQ(clusters_left(2, 345, 480, 40), 1u);
    EXPECT_EQ(clusters_left(2, 345, 420, 40), 2u);
}

TEST(Dispatch, ByDefaultBothClustersLookAheadAcrossADeadRegion)
{
    // The piece aims at the middle of the track, which only the third try can see.
    const auto joins = [](const std::string& keys) {
        Event event;
        event.connected_dead.insert(&event.live.add(beads({{{500, 0, 3000}, {1100, 0, 3800}}}, 1.4)));
        // Followed backwards, the piece meets the track near x = 686 and z = 3250, well away from
        // both of its ends.
        event.live.add(beads({{{800, 100, 3400}, {960, 240, 3610}}}, 1.4));
        return event.run(entry("extend", keys)) == 1;
    };
    EXPECT_TRUE(joins(R"("flag": 4)"));
    EXPECT_FALSE(joins(R"("flag": 4, "num_dead_try": 2)"));
}

TEST(ConnectedDead, ANewClusterAtAMembersAddressIsNoMember)
{
    cluster_set_t members;
    std::optional<Cluster> place(std::in_place);
    members.insert(&*place);
    EXPECT_TRUE(members.contains(&*place));

    // Destroys the first cluster and builds another in the same storage, so the address is equal
    // though the cluster is not. Comparing addresses alone would take the new one for a member.
    place.emplace();
    EXPECT_FALSE(members.contains(&*place));
    EXPECT_EQ(members.size(), 0u);
    members.insert(&*place);
    EXPECT_TRUE(members.contains(&*place));
}

TEST(ConnectedDead, PassesOnlyToClustersMergedByAStepThatIsGivenIt)
{
    Event event;
    Cluster& bystander = event.live.add({{.points = {{1000, 0, 9000}}}});
    event.connected_dead.insert(&bystander);
    event.add(prolonged, 0, 600);
    event.add(prolonged, 700, 1300);
    ASSERT_EQ(event.run(entry("regular")), 2u);
    // Neither track was a member before, so it is the merging itself that enters the new cluster,
    // which comes last among the children.
    EXPECT_TRUE(event.connected_dead.contains(event.live.grouping().children().back()));

    ASSERT_EQ(event.run(entry("protect_overclustering")), 3u);
    // The merged track has been split again. Its pieces do not inherit the membership, which
    // leaves the bystander alone.
    EXPECT_EQ(event.connected_dead.size(), 1u);

    // One of the two pieces is made a member by hand. "connect1" then merges them, and the result
    // is still no member.
    event.connected_dead.insert(event.live.grouping().children().back());
    ASSERT_EQ(event.run(entry("connect1")), 2u);
    EXPECT_EQ(event.connected_dead.size(), 1u);
    EXPECT_TRUE(event.connected_dead.contains(&bystander));
}

} // namespace
