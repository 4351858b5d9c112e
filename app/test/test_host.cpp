// These tests run the real programs, on the example job and on generated events.

#include "ExampleJob.h"
#include "Programs.h"

#include "KorvexTest/Support.h"
#include "KorvexUtil/Configuration.h"

#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <csignal>
#include <functional>
#include <set>

namespace Korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ExampleJob::config_of;
using ExampleJob::write_job;
using Test::json;
using Test::json_members;
using Test::Outcome;
using Test::python;
using Test::read_file;
using Test::run;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

using Programs::korvex;
using Programs::korvex_with_hold;
using Programs::make_events;

// Lists the names directly inside `folder`, hidden ones included, so a leftover .korvex.lock shows
// up in the comparisons. The set sorts them, since a directory is read in no fixed order. A folder
// that does not exist throws.
std::set<std::string> files_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

/// The clustered members of the display archive in "out", each of which must be JSON, on one line.
std::string display_members()
{
    // Reads one member name per line and joins those that contain "clustering" with single spaces,
    // in the order in which they come. With none the result is empty, which is what a run without
    // a finished input is compared with.
    std::istringstream names(json_members("out/mabc.zip", "name"));
    std::string shown;
    for (std::string name; std::getline(names, name);) {
        if (name.find("clustering") != std::string::npos) shown += (shown.empty() ? "" : " ") + name;
    }
    return shown;
}

/// A shell loop that waits, for at most 30 s, until `condition` holds.
std::string await(const std::string& condition)
{
    // 3000 rounds of 0.01 s make the 30 s. Running out of time is no error here: the shell line
    // goes on, and the checks after it have to notice. The closing "; " lets callers append the
    // next command directly.
    return "for i in $(seq 3000); do " + condition + " && break; sleep 0.01; done; ";
}

/// A shell line that kills the process `pid` in a minute, should it still run then, and keeps the killer as
/// $watchdog, which `kill $watchdog` calls off.
std::string watchdog(const std::string& pid)
{
    // Without the redirection the killer, or a sleep that outlives it, would keep the output of
    // the shell line open after the other commands have ended. This line sets $! anew, so a caller
    // must save the process number of its own background command first.
    return "{ sleep 60; kill -KILL " + pid + "; } >/dev/null 2>&1 & watchdog=$!; ";
}

/// How the node "Hold" waits: in the setup too, for the file `setup`, or at the events alone; and whether a
/// request to stop gives up the event that it holds.
struct Holding {
    // A file name within the scratch folder. When it is empty, no "setup" key is written to the
    // job at all.
    std::string setup{};
    bool stops = false;
};

/// A scratch folder with the example job as job.json, and the events 1.npz to 3.npz.
class Host : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests use names relative to the scratch folder, which the member m_scratch has set
        // up by now, since members are constructed before SetUp runs.
        fs::copy_file(KORVEX_EXAMPLE_JOB, "job.json");
        // The generator names its files event-1.npz to event-3.npz. Renaming them keeps the names
        // short and leaves event-1.npz free for a test that generates another event.
        const Outcome made = run(make_events + "job.json --count 3 --cosmics 2 --out . && " +
                                 "for n in 1 2 3; do mv event-$n.npz $n.npz; done");
        // A fatal failure in SetUp keeps the body of the test from running, so no test starts
        // without its events.
        ASSERT_EQ(made.status, 0) << made.output;
    }

    /// The example job with the node "Hold" at `place` in its chain. It takes its files from this folder.
    static void write_held_job(const std::string& path, unsigned place, const Holding& holding = {})
    {
        // Builds the job in three steps: the plug-in that provides the node, the component with
        // its files, and a new chain with the node put in at `place`.
        write_job(path, [&](Configuration& job) {
            job["plugins"].append("KorvexHold");
            // The paths must be absolute, since the run works inside its output folder while the
            // tests create and look for these files here.
            const std::string here = fs::current_path().string() + "/";
            Configuration hold = json(R"({"type": "Hold"})");
            hold["config"]["release"] = here + "release";
            hold["config"]["held"] = here + "held";
            hold["config"]["stops"] = holding.stops;
            if (!holding.setup.empty()) hold["config"]["setup"] = here + holding.setup;
            job["components"].append(hold);
            Configuration chain = Json::arrayValue;
            // The index goes one past the last node so that "Hold" can also come at the end. In a
            // chain of two nodes, place 0 puts it first, 1 between them and 2 last; a larger place
            // would leave it out.
            for (unsigned index = 0; index <= job["chain"].size(); ++index) {
                if (index == place) chain.append("Hold");
                if (index < job["chain"].size()) chain.append(job["chain"][index]);
            }
            job["chain"] = chain;
        });
    }

    // For commands that only prepare or must simply succeed. The assertion shows the output and
    // returns from this helper alone, so the calling test goes on after a failure.
    static void run_well(const std::string& command)
    {
        const Outcome outcome = run(command);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }

    /// The host's own message must be the last line, and come without a stack trace.
    static void expect_failure(const std::string& command, int status, const std::string& message)
    {
        // The output is checked in two ways: the pattern covers its form as a whole, with the last
        // line beginning "korvex: ", while the message is looked for as plain text, so quotes,
        // brackets and dots in it need no escapes.
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, status) << command;
        EXPECT_THAT(outcome.output, MatchesRegex("(.*\n)?korvex: [^\n]*\n")) << command;
        EXPECT_THAT(outcome.output, HasSubstr(message)) << command;
    }

    // Constructed before SetUp and destroyed after the test, so each test has a folder of its own
    // and finds nothing of another's.
    Korvex::Test::ScratchDir m_scratch;
};

TEST_F(Host, EventsBecomeTreeFilesThatNumPyReads)
{
    // Without the clustering functions nothing merges clusters further, so the clusters in the
    // result must be just the groups of blobs that the links connect. The script below works these
    // out on its own.
    write_job("job.json", [](Configuration& job) { config_of(job, "clustering").removeMember("func_cfgs"); });
    // One input is given by a relative name and one by an absolute one. The progress lines must
    // show them as they were given, while the results are named after the file alone.
    const Outcome outcome = run(korvex + "job.json 1.npz \"$PWD/2.npz\" --out out");
    EXPECT_EQ(outcome.status, 0);
    // The pattern has to match the whole output, so a warning or any other extra line fails the
    // test too.
    EXPECT_THAT(outcome.output,
                MatchesRegex("1 of 2  1.npz  ident 1  [0-9.]+ s\n2 of 2  /.*/2.npz  ident 2  [0-9.]+ s\n"));
    // This is the full listing of the folder, so neither the lock nor a ".part" file may remain
    // after a run that succeeds.
    EXPECT_THAT(files_in("out"),
                ElementsAre("1.trees.npz", "2.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"));
    EXPECT_THAT(read_file("out/diagnostics.txt"), HasSubstr("corner "));
    // The members are numbered by input from 0 and not by ident, so the events with idents 1 and 2
    // appear as 0 and 1.
    EXPECT_EQ(display_members(), "0/clustering-0-0.json 1/clustering-0-0.json");
    // Each blob starts with its own row as label, and a link gives all blobs with b's label that
    // of a. With links (0, 1) and (1, 2) the labels go from 0 1 2 to 0 0 2 and then 0 0 0: one
    // cluster. The nodes whose parent is 0, the root, must be as many as the labels left.
    // Comparing the sorted charges shows that no blob is lost or doubled, in whatever order the
    // tree holds them.
    python(R"(
event, trees = np.load('2.npz'), np.load('out/2.trees.npz')
assert trees['ident'] == 2
for half in 'live', 'dead':
    charge = event[half + '/blob/charge']
    label = np.arange(len(charge))
    for a, b in event[half + '/links']:
        label[label == label[b]] = label[a]
    assert (trees[f'pointtrees/2/{half}/parents'] == 0).sum() == len(set(label)) > 0
    assert sorted(trees[f'pointtrees/2/{half}/data/scalar/charge']) == sorted(charge))");
}

// A chain that begins with the tree builder takes event files, and one that begins with the
// clustering takes tree files. The test splits the job between the two and compares the result
// with that of the whole chain.
TEST_F(Host, TheFirstNodeDecidesWhatAnInputIs)
{
    write_job("build.json",
              [](Configuration& job) { job["chain"] = json(R"(["PointTreeBuilding:trees"])"); });
    // The job that only clusters also loses its "anode", so a chain that starts from tree files
    // must be able to do without one.
    write_job("cluster.json", [](Configuration& job) {
        job["chain"] = json(R"(["MultiAlgBlobClustering:clustering"])");
        job.removeMember("anode");
    });
    run_well(korvex + "job.json 1.npz --out whole");
    run_well(korvex + "build.json 1.npz --out built");
    // Only the last extension of an input is dropped, so 1.trees.npz gives 1.trees.trees.npz.
    run_well(korvex + "cluster.json built/1.trees.npz --out clustered");
    // Byte equality means that saving the trees and loading them again between the two nodes loses
    // nothing.
    EXPECT_TRUE(read_file("clustered/1.trees.trees.npz") == read_file("whole/1.trees.npz"));

    // The added component has a type but no name, so the chain refers to it by its type alone.
    write_job("sample.json", [](Configuration& job) {
        job["components"].append(
            json(R"({"type": "BlobSampling", "config": {"samplers": {"3d": "BlobSampler:stepped"}}})"));
        job["chain"] = json(R"(["BlobSampling"])");
    });
    // With a multiplicity of 1 the builder takes the live half alone. Cutting the chain to its
    // first node makes the run save the trees as they were built.
    write_job("live.json", [](Configuration& job) {
        config_of(job, "trees")["multiplicity"] = 1;
        job["chain"].resize(1);
    });
    // Keeps only the arrays without "dead" in their names, which gives both jobs below an event
    // with a live half alone.
    python("np.savez('live', **{k: v for k, v in np.load('1.npz').items() if 'dead' not in k})");
    run_well(korvex + "sample.json live.npz --out sampled");
    run_well(korvex + "live.json live.npz --out live");
    // The table has one entry for the root and one for each blob, hence the 1 + in the count. The
    // entries of the blobs are numbers of points: none may be 0, and their sum must be the number
    // of points that the tree builder makes from the same blobs.
    python(R"(
rows = np.load('sampled/live.trees.npz')['pointtrees/1/rows/3d']
assert len(rows) == 1 + len(np.load('1.npz')['live/blob/slice']) and (rows[1:] > 0).all()
assert len(np.load('live/live.trees.npz')['pointtrees/1/live/data/3d/x']) == rows[1:].sum())");
}

TEST_F(Host, TheSameJobAndInputsGiveTheSameBytes)
{
    // The fixture made its events with a count of 3 and here it is 2, so an equal second event
    // also shows that an event does not depend on how many are asked for. The run with another
    // seed guards against a generator that ignores the seed.
    run_well(make_events + "job.json --count 2 --cosmics 2 --out again");
    run_well(make_events + "job.json --count 2 --cosmics 2 --seed 2 --out other");
    EXPECT_TRUE(read_file("again/event-2.npz") == read_file("2.npz"));
    EXPECT_FALSE(read_file("other/event-2.npz") == read_file("2.npz"));

    // Writes a larger event-1.npz beside the fixture's files, whose own event-1.npz was renamed to
    // 1.npz.
    run_well(make_events + "job.json --cosmics 12 --out .");
    const std::string command = korvex + "job.json 2.npz event-1.npz --out ";
    run_well(command + "first");
    // The second run changes what must not matter. The time zone would show in local time stamps
    // within the archives, MALLOC_PERTURB_ fills memory with other bytes so that reading it
    // uninitialized changes the result, and switching off the thread cache of glibc moves
    // allocations to other addresses.
    run_well("TZ=Asia/Tokyo MALLOC_PERTURB_=165 GLIBC_TUNABLES=glibc.malloc.tcache_count=0 " + command +
             "second");
    run_well(korvex + "job.json event-1.npz --out alone");
    // diagnostics.txt is left out of this comparison; the files listed are the ones held to be
    // equal byte for byte.
    for (const std::string file : {"2.trees.npz", "event-1.trees.npz", "graph2json.npz", "mabc.zip"})
        EXPECT_TRUE(read_file("first/" + file) == read_file("second/" + file)) << file;
    // Here the event is the second input of one run and the only one of the other, so nothing may
    // carry over from the input before it. Only the tree file is compared, since members of the
    // display archive are numbered by their place in the run.
    EXPECT_TRUE(read_file("first/event-1.trees.npz") == read_file("alone/event-1.trees.npz"));
}

TEST_F(Host, AFailedInputLeavesNoResultAndSparesTheOthers)
{
    // Leaves an earlier 2.trees.npz in the folder, so that the listing below also shows whether a
    // failed input takes its old result away.
    run_well(korvex + "job.json 2.npz --out out");
    // A zip file keeps its directory at the end, so the first half alone can no longer be read as
    // one.
    fs::resize_file("2.npz", fs::file_size("2.npz") / 2);
    const std::string command = korvex + "job.json 1.npz 2.npz missing.npz 3.npz --out out";
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 1);
    // The error line comes directly before the progress line of its input. It names the file by a
    // longer path, whereas the progress line repeats the name given on the command line.
    EXPECT_THAT(
        outcome.output,
        ContainsRegex("\nkorvex: [^:\n]*/2.npz: not a zip file[^\n]*\n2 of 4  2.npz  failed[^\n]*\n"
                      "korvex: [^:\n]*/missing.npz: No such file[^\n]*\n3 of 4  missing.npz  failed"));
    // 2.trees.npz from the earlier run must be gone, since it would pass for a result of this one.
    EXPECT_THAT(files_in("out"),
                ElementsAre("1.trees.npz", "3.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"));
    // Only inputs that succeed are counted in the archive: 3.npz is the fourth input but gets
    // number 1.
    EXPECT_EQ(display_members(), "0/clustering-0-0.json 1/clustering-0-0.json");
    // Where an error came from is logged at debug level only, so the same command must now show a
    // stack trace.
    EXPECT_THAT(run(command + " --log-level debug").output, HasSubstr("stacktrace"));
}

TEST_F(Host, AJobThatCannotBeSetUpReadsNoInputAndSparesAnEarlierRun)
{
    // The copy is what the folder is compared with at the end, after all the refused runs.
    run_well(korvex + "job.json 2.npz --out out && cp -r out earlier");
    // A row holds a key at the top of the job, the JSON text that replaces its whole value, and a
    // part of the expected message. The rest of the job stays as in the example, so the row's
    // change is the only reason for the refusal.
    const std::vector<std::array<std::string, 3>> changes{
        {"plugins", R"("KorvexClus")", R"("plugins" must be a list)"},
        {"plugins", R"(["Nowhere"])", R"(cannot load plug-in "Nowhere")"},
        {"components", "[3]", R"("components"[0]: must be an object)"},
        {"components", R"([{"name": "a"}])", R"("components"[0]: "type" is missing)"},
        {"components", R"([{"type": "Nothing"}])", "No factory for class Nothing"},
        {"components", R"([{"type": "BlobSampler", "config": []}])", R"("config" must be an object)"},
        {"components", R"([{"type": "BlobSampler"}, {"type": "BlobSampler"}])", "BlobSampler: comes twice"},
        {"components", R"([{"type": "BlobSampler", "name": "b", "config": {"tbins": "x"}}])",
         "BlobSampler:b: "},
        {"anode", "null", R"("anode": "" is not among the components)"},
        {"anode", R"("BlobSampler:stepped")", "BlobSampler:stepped is no anode"},
        {"chain", "[]", R"("chain": it needs at least one node)"},
        {"chain", "[{}]", R"("chain" must be a list of strings)"},
        {"chain", R"(["PointTreeBuilding:other"])", R"("PointTreeBuilding:other" is not among)"},
        {"chain", R"(["UniformAnode:anode"])", "UniformAnode:anode is no node"},
        {"chain", R"(["MultiAlgBlobClustering:clustering", "PointTreeBuilding:trees"])",
         "but PointTreeBuilding:trees takes (Korvex::ICluster, Korvex::ICluster)"},
    };
    const std::string command = korvex + "bad.json 1.npz --out out";
    fs::create_directory("empty"); // which a run that cannot be set up must leave, though it goes through it
    for (const auto& change : changes) {
        write_job("bad.json", [&](Configuration& job) { job[change[0]] = json(change[1]); });
        expect_failure(command, 2, change[2]);
        // The path leads to empty/deep by way of folders that do not exist yet. Reaching it means
        // making "new" and "new/made" on the way, so the checks below see whether a refused run
        // leaves any of these behind, or removes "empty", which it did not make.
        expect_failure(korvex + "bad.json 1.npz --out new/made/../../empty/deep", 2, change[2]);
        EXPECT_FALSE(fs::exists("new")) << change[2];
        EXPECT_TRUE(fs::is_directory("empty") && fs::is_empty("empty")) << change[2];
    }
    // Texts that are no job: nothing at all, a list in place of an object, a key without its
    // colon, and brackets nested 5000 deep. Each must end in a message that begins with the name
    // of the file.
    for (const std::string& text :
         {std::string(), std::string("[]"), std::string("{\n\"a\" 1}"), std::string(5000, '[')}) {
        std::ofstream("bad.json") << text;
        expect_failure(command, 2, "korvex: bad.json: ");
    }
    // A missing file, a folder in place of the file, a missing option and an unknown log level end
    // with the same status 2 as a faulty job.
    expect_failure(korvex + "none.json 1.npz --out out", 2, "none.json: No such file");
    expect_failure(korvex + ". 1.npz --out out", 2, "Is a directory");
    expect_failure(korvex + "job.json 1.npz", 2, "--out");
    expect_failure(korvex + "job.json 1.npz --out out --log-level loud", 2, "loud");
    // `diff` ends with a status other than 0 for any file that differs or exists on one side only,
    // so run_well is enough to show that none of the refused runs touched the folder.
    run_well("diff -rq earlier out");
}

TEST_F(Host, SettingsThatCanNeverWorkAreRefusedBeforeAnythingIsWritten)
{
    run_well(korvex + "job.json 1.npz --out out && cp -r out earlier");
    // A row puts `value`, as JSON text, under `key` in the settings of `component`. The value
    // replaces what was there, so {"tick": 0} leaves a face of the geometry with this parameter
    // alone.
    const struct {
        const char* component;
        const char* key;
        const char* value;
        const char* message;
        const char* refused_by = nullptr; ///< when another component finds the fault
    } cases[] = {
        {"geometry", "a0f0", R"({"tick": 0})", R"("a0f0": "tick" must be positive, got 0)"},
        {"geometry", "a0f0", R"({"nticks_live_slice": -1})",
         R"("a0f0": "nticks_live_slice" must be positive)"},
        {"geometry", "a0f0", R"({"angle_u": "NaN"})", R"("a0f0": "angle_u" must be a number, not "NaN")"},
        {"geometry", "a0f0", R"({"nticks_live_slice": 1e10})", R"("nticks_live_slice" must be an integer)"},
        {"geometry", "a0f1", "[500]", R"("a0f1": must be an object of parameters)"},
        {"trees", "datapath", R"("%s%n")", R"("datapath": "%s%n" holds %n, which prints nothing)"},
        {"clustering", "outpath", R"("%1$ln")", R"("outpath": "%1$ln" holds %n)"},
        {"clustering", "outpath", R"("p%d/%d")", R"("outpath": "p%d/%d" cannot print an event's ident)"},
        {"clustering", "inpath", R"("100%%")", R"("inpath": "100%%" cannot print an event's ident)"},
        {"clustering", "inpath", R"("%q")", R"("inpath": "%q" cannot print an event's ident)"},
        {"trees", "face", R"("0")", R"("face" must be an integer, not "0")"},
        {"trees", "tags", R"({"live": "a"})", R"("tags" must be a list of strings)"},
        {"trees", "samplers", R"(["BlobSampler:stepped"])", R"("samplers" must be an object)"},
        {"stepped", "extra", R"([".*wire_index", {}])", R"("extra"[1] must be a string, not {})"},
        {"stepped", "tbins", "[]", R"("tbins" must be an integer, not [])"},
        {"clustering", "perf", R"("yes")", R"("perf" must be true or false, not "yes")"},
        {"clustering", "tolu_zip", "{}", R"("tolu_zip" must be a string, not {})"},
        {"clustering", "func_cfgs", R"([{"name": "clustering_close", "length_cut": "1 cm"}])",
         R"("func_cfgs"[0]: "length_cut" must be a number, not "1 cm")"},
        {"clustering", "func_cfgs", R"([{"name": "clustering_close"}, {"name": "Clustering_close"}])",
         R"("func_cfgs"[1]: Unknown function name in configuration)"},
        {"clustering", "func_cfgs", R"([{"name": "clustering_extend", "flag": 99}])",
         R"("func_cfgs"[0]: "flag" must be 0 to 4, got 99)"},
        {"clustering", "func_cfgs", R"([{"name": "clustering_extend", "flag": -1}])",
         R"("flag" must be 0 to 4)"},
        {"stepped", "strategy", "[]", R"("samplers": the "3d" sampler gives no "max_wire_interval")",
         "trees"},
        {"stepped", "strategy", R"("center")", R"(it needs a "stepped" strategy (BlobSampler:stepped))",
         "trees"},
        {"stepped", "strategy", R"({"name": "grid", "step": 0})", R"(it needs a "stepped" strategy)",
         "trees"},
        {"stepped", "prefix", R"("p_")", R"(the "3d" sampler gives no "x": it needs no "prefix")", "trees"},
        {"stepped", "drift_speed", "1e308", R"("drift_speed" must be at most the speed of light)"},
        {"stepped", "time_offset", "-1e308",
         R"("time_offset" -1e+308 ns with "drift_speed" 0.001101 places)"},
        {"stepped", "time_offset", "-3e9", "places every slice more than 2e+06 mm from the wires"},
        {"stepped", "strategy", R"({"name": "stepped", "min_step_size": 0.5})",
         R"("min_step_size" 0.5 and "max_step_fraction" 0.0833333 would give some blob the unusable wire step)"},
        {"stepped", "strategy", R"({"name": "stepped", "min_step_size": 0.5, "max_step_fraction": -1})",
         "the unusable wire step 0.5"},
        {"stepped", "strategy", R"({"name": "stepped", "min_step_size": 3e9})",
         "the unusable wire step 3e+09"},
    };
    for (const auto& bad : cases) {
        write_job("bad.json",
                  [&](Configuration& job) { config_of(job, bad.component)[bad.key] = json(bad.value); });
        // A refused job must neither change an existing folder nor create a new one, so each row
        // is tried on both.
        for (const std::string out : {"out", "new"}) {
            const Outcome outcome = run(korvex + "bad.json 1.npz --out " + out);
            EXPECT_EQ(outcome.status, 2) << bad.value;
            // The whole output must be one line that names the component as type and name. The
            // name of the job file may come before it, since not all of these refusals are
            // reported with it.
            EXPECT_THAT(outcome.output,
                        MatchesRegex("korvex: (bad.json: )?[A-Za-z]+:" +
                                     std::string(bad.refused_by ? bad.refused_by : bad.component) +
                                     ": [^\n]*\n"));
            EXPECT_THAT(outcome.output, HasSubstr(bad.message));
        }
        EXPECT_FALSE(fs::exists("new")) << bad.value;
        // Run for each row rather than once at the end, so a failure points to the setting that
        // caused it.
        run_well("diff -rq earlier out");
    }

    // Settings that work at their limits, or with a key that nothing reads: such a key is shown once, by name
    // and beside the keys that its component knows.
    const struct {
        const char* component;
        const char* key;
        const char* value;
        const char* warning; ///< empty for none
    } working[] = {
        {"clustering", "func_cfgs", R"([{"name": "clustering_close", "lenght_cut": 5}])",
         R"(\[clus/MultiAlgBlobClustering\] warning: MultiAlgBlobClustering:clustering: "func_cfgs"\[0\]: )"
         R"(unknown key "lenght_cut", which is left unread; the keys known are "name", "length_cut")"},
        {"clustering", "func_cfgs", R"([{"name": "clustering_isolated", "note": 1}])",
         R"("func_cfgs"\[0\]: unknown key "note", which is left unread; the keys known are "name")"},
        {"trees", "note", R"("made by hand")",
         R"(\[korvex\] warning: PointTreeBuilding:trees: unknown key "note", which is left unread; the keys )"
         R"(known are "multiplicity", "tags", "datapath", "anode", "face", "geom_helper", "samplers")"},
        {"stepped", "strategy", R"({"name": "stepped", "min_stepsize": 5})",
         R"(BlobSampler:stepped: strategy "stepped": unknown key "min_stepsize", which is left unread; the keys )"
         R"(known are "name", "time_offset", "drift_speed", "prefix", "tmax", "tmin", "tbins", "extra", )"
         R"("min_step_size", "max_step_fraction", "offset")"},
        {"stepped", "strategy", R"(["stepped", {"name": "grid", "step": 0}])", ""},
        {"stepped", "strategy", R"({"name": "stepped", "min_step_size": 0.5, "max_step_fraction": 1})", ""},
        {"clustering", "func_cfgs",
         R"([{"name": "clustering_extend", "flag": 0}, {"name": "clustering_extend", "flag": 4}])", ""},
        {"clustering", "use_config_rse", "false", ""},
        {"clustering", "runNo", "3", ""},
        {"geometry", "a0f0",
         R"({"face": 0, "drift_speed": 0.001101, "tick": 500, "tick_drift": 0.5505, "time_offset": -1600000, )"
         R"("drift_sped": 1})",
         R"(\[geom/SimpleClusGeomHelper\] warning: SimpleClusGeomHelper:geometry: "a0f0": unknown key )"
         R"("drift_sped", which is left unread; the keys known are "face", "pitch_u", .*"FV_zmax_margin")"},
        {"geometry", "note", R"({"drift_sped": 1})", ""},
    };
    for (const auto& good : working) {
        write_job("good.json",
                  [&](Configuration& job) { config_of(job, good.component)[good.key] = json(good.value); });
        const Outcome outcome = run(korvex + "good.json 1.npz --out out");
        EXPECT_EQ(outcome.status, 0) << good.value << "\n" << outcome.output;
        const std::string warning = good.warning;
        // As the pattern covers the whole output, a warning must come exactly once and before the
        // progress line, and with an empty `warning` the progress line must stand alone.
        EXPECT_THAT(
            outcome.output,
            MatchesRegex(warning.empty() ? "1 of 1  [^\n]*\n" : "\\[[^\n]*" + warning + "\n1 of 1  [^\n]*\n"))
            << good.value;
    }

    // Directives of other forms that print the ident once or more keep working.
    write_job("job.json", [](Configuration& job) {
        // "%s" and "%1%" are two ways to print the same ident, so the path that the builder writes
        // is the path that the clustering reads: trees/1 for ident 1. The output path prints the
        // ident twice, first padded to four digits, which gives event0001-1.
        config_of(job, "trees")["datapath"] = "trees/%s";
        config_of(job, "clustering")["inpath"] = "trees/%1%";
        config_of(job, "clustering")["outpath"] = "event%1$04d-%1$ld";
    });
    run_well(korvex + "job.json 1.npz --out out");
    python("assert 'event0001-1/live/parents' in np.load('out/1.trees.npz')");
}

// Both faults show only once an event is processed. The setup must therefore accept them, and the
// run ends with status 1 for a failed input instead of 2.
TEST_F(Host, AnEventThatFailsNamesItsBlobOrSliceRow)
{
    // Moves the slice of the first live blob far away in time. The expected x follows from the
    // drift: 0.001101 mm/ns * (-1e9 - 1600000) ns = -1102761.6 mm.
    python(R"(
event = dict(np.load('1.npz'))
row = event['live/blob/slice'][0]
event['live/slice/start'] = event['live/slice/start'].copy()
event['live/slice/start'][row] = -1e9
np.savez('far.npz', **event))");
    // The row depends on the generated event, so it is read from the file and not written out
    // here. The empty `end` keeps a newline out of the messages that it becomes part of.
    const std::string row = python("print(np.load('1.npz')['live/blob/slice'][0], end='')");
    write_job("offset.json", [](Configuration& job) {
        config_of(job, "stepped")["strategy"] = json(R"({"name": "stepped", "offset": 1e300})");
    });
    const struct {
        const char *job, *input;
        std::string message;
    } cases[] = {
        {"offset.json", "1.npz",
         R"(PointTreeBuilding:trees: empty point cloud: the "3d" sampler gives blob 0 of slice )" + row +
             R"( no point with "strategy": {"name":"stepped","offset":1.0000000000000001e+300})"},
        {"job.json", "far.npz",
         R"(PointTreeBuilding:trees: "live/slice/start" row )" + row +
             R"(: -1e+09 ns lies at x = -1102761.6 mm by the drift of the geometry helper, more than)"},
    };
    for (const auto& each : cases) {
        const Outcome outcome = run(korvex + each.job + " " + each.input + " --out out");
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        // Exactly two lines: the error and the progress line of the only input.
        EXPECT_THAT(outcome.output, MatchesRegex("korvex: [^\n]*\n1 of 1  [^\n]*\n"));
        EXPECT_THAT(outcome.output, HasSubstr(each.message));
    }
}

// The output names are worked out and compared with the inputs, the job file, the lock and each
// other before the first write. The cases reach the same file by other spellings, symbolic links
// and hard links, so comparing names as text would not be enough.
TEST_F(Host, AnOutputOutsideTheFolderOrOnAnInputIsRefusedBeforeAnythingIsTouched)
{
    // Results are named after the file alone, so the same name in two folders collides. The second
    // file does not even exist, which shows that the names are compared before any input is read.
    expect_failure(korvex + "job.json 1.npz elsewhere/1.npz --out out", 2, "both be written to 1.trees.npz");

    run_well(korvex + "job.json 2.npz --out out"); // an earlier run, which must stay as it was
    // Lays out what the cases below run into: events under the names of outputs, symbolic and hard
    // links to 1.npz, "here" and "out/up" as links to this folder, a folder where a ".part" file
    // belongs, a pipe in place of an output, and a link that leads nowhere.
    run_well(
        "cp 1.npz 2.trees.npz && cp 1.npz 2.trees.npz.part && cp 1.npz graph2json.npz && "
        "cp 1.npz mabc.zip && cp 1.npz diagnostics.txt && mkdir links hard && ln -s ../1.npz "
        "links/mabc.zip && "
        "ln 1.npz hard/hard.zip && ln -s . here && ln -s .. out/up && mkdir -p taken/mabc.zip.part device && "
        "mkfifo device/graph2json.npz && ln -s nowhere dangling");
    const std::string scratch = fs::current_path().string();
    // With NAME_MAX at 255 the stem has 241 bytes, and ".trees.npz" and ".part" add 10 and 5: 256
    // in all.
    const std::string long_stem(NAME_MAX - 14, 's'); // one byte too many for its tree file
    // 246 bytes and ".zip" make 250, and ".part" brings the name to exactly 255. The case that
    // puts one more "a" before it must fail, and the name as it stands must work at the end of the
    // test.
    const std::string longest_part =
        std::string(NAME_MAX - 9, 'a') + ".zip"; // which ".part" takes to the limit
    struct Case {
        std::string tolu_zip; ///< empty for the usual name
        // `inputs` and `out` go into the shell line as they stand, so they may hold several files
        // or a quoted empty string. `message` is plain text, not a pattern.
        std::string inputs, out, message;
    };
    // The job file counts as an input too, which is why changed.json and job.json appear among the
    // files to be protected. For the limit on a whole path, 3 bytes of "sub", 4083 slashes and 5
    // bytes of "m.zip" make 4091, and ".part" takes that to the refused 4096.
    const std::vector<Case> cases{
        {"../1.npz", "1.npz", "newout", R"("tolu_zip": ../1.npz would lie outside the output folder newout)"},
        {"../job.json", "1.npz", "newout", "../job.json would lie outside"},
        {"nosuch/../../1.npz", "1.npz", "out", "nosuch/../../1.npz would lie outside the output folder out"},
        {"up/1.npz", "1.npz", "out", "up/1.npz would lie outside"},
        {"/tmp/mabc.zip", "1.npz", "out", "/tmp/mabc.zip would lie outside"},
        {"..", "1.npz", "out", R"("tolu_zip": .. names no file)"},
        {scratch + "/1.npz", "1.npz", ".", "the output " + scratch + "/1.npz would replace the input 1.npz"},
        {"here/1.npz", "1.npz", ".", "the output ./here/1.npz would replace the input 1.npz"},
        {"new/../changed.json", "1.npz", ".", "would replace the input changed.json"},
        {"nosuch/../2.npz", "1.npz " + scratch + "/2.npz", "here/new/..",
         "would replace the input " + scratch + "/2.npz"},
        {"hard.zip", "1.npz", "hard", "the output hard/hard.zip would replace the input 1.npz"},
        {"", "1.npz", "links", "the output links/mabc.zip would replace the input 1.npz"},
        {"", "2.npz 2.trees.npz", "here/new/..",
         "here/new/../2.trees.npz would replace the input 2.trees.npz"},
        {"", "2.npz 2.trees.npz.part", "here/new/..", "would replace the input 2.trees.npz.part"},
        {"", "2.npz graph2json.npz", "here/new/..", "would replace the input graph2json.npz"},
        {"", "2.npz mabc.zip", "here", "here/mabc.zip would replace the input mabc.zip"},
        {"", "2.npz diagnostics.txt", ".", "would replace the input diagnostics.txt"},
        {"", "1.npz", "taken", "/taken/mabc.zip.part is taken by what is no file"},
        {"", "1.npz", "device", "/device/graph2json.npz is taken by what is no file"},
        {"graph2json.npz", "1.npz", "out", "out/graph2json.npz would be written twice"},
        {"new/../1.trees.npz", "1.npz", "out",
         R"("tolu_zip": out/new/../1.trees.npz would be written twice)"},
        {"1.trees.npz.part", "1.npz", "out", R"("tolu_zip": out/1.trees.npz.part would be written twice)"},
        {".korvex.lock", "1.npz", "out", "out/.korvex.lock is where a run marks the folder as its own"},
        {".korvex.lock/m.zip", "1.npz", "newout", "would make a folder of the lock newout/.korvex.lock"},

        // Names that the system would cut short, or refuse only once the inputs have run.
        {"../victim.txt\0/../newout/m.zip"s, "1.npz", "newout",
         R"("tolu_zip": "../victim.txt\u0000/../newout/m.zip" holds a NUL)"},
        {"a" + longest_part, "1.npz", "newout",
         R"(is too long: 256 bytes with ".part", more than the 255 of a)"},
        {"sub/" + std::string(300, 'b') + "/m.zip", "1.npz", "out", "is too long: 300 bytes in bbb"},
        {"sub" + std::string(4083, '/') + "m.zip", "1.npz", "out",
         R"(is too long: 4096 bytes with ".part", more than)"},
        {"", "1.npz " + long_stem + ".npz", "newout",
         "s.npz: " + long_stem + ".trees.npz is too long: 256 bytes"},

        // Folders that cannot be made, since an output or a file is in the way.
        {"1.trees.npz/m.zip", "1.npz", "out",
         "out/1.trees.npz/m.zip would make a folder of the output out/1.trees.npz"},
        {"diagnostics.txt/m.zip", "1.npz", "newout",
         "would make a folder of the output newout/diagnostics.txt"},
        {"a/../graph2json.npz/x", "1.npz", "out", "would make a folder of the output out/graph2json.npz"},
        {"1.trees.npz.part/m.zip", "1.npz", "newout", "folder of the output newout/1.trees.npz.part"},
        {"2.trees.npz/m.zip", "1.npz", "out", "since out/2.trees.npz is a file, not a folder"},
        {"device/graph2json.npz/m.zip", "1.npz", ".", "since ./device/graph2json.npz is a pipe"},
        {"dangling/m.zip", "1.npz", ".", "since ./dangling is a link that leads nowhere"},
        {"../newout", "1.npz", "newout", R"("tolu_zip": ../newout is the output folder newout itself)"},
        {scratch + "/out", "1.npz", "out", "/out is the output folder out itself"},
        {"sub/../../here/out", "1.npz", "out", "is the output folder out itself"},

        // An output folder that is none.
        {"", "1.npz", "''", R"(korvex: --out "" names no folder)"},
        {"", "1.npz", "1.npz", "--out 1.npz: Not a directory, but a file"},
        {"", "1.npz", "/dev/null", "--out /dev/null: Not a directory, but a device"},
        {"", "1.npz", "device/graph2json.npz", "Not a directory, but a pipe"},
        {"", "1.npz", "dangling", "--out dangling: Not a directory, but a link that leads nowhere"},
        {"", "1.npz", "1.npz/out", "--out 1.npz/out: Not a directory: 1.npz is a file"},
        {"", "1.npz", "here/2.trees.npz/../new", "Not a directory: here/2.trees.npz is a file"},
        {"", "1.npz", "new/" + std::string(256, 'o'), "is too long: 256 bytes in ooo"},
    };
    // Kept to show at the end that job.json, which one of the cases aims at, still has its text.
    const std::string job_text = read_file("job.json");
    for (const Case& each : cases) {
        // Without a name of its own a case runs the unchanged job.json, so a changed.json left by
        // an earlier case has no effect on it.
        if (!each.tolu_zip.empty())
            write_job("changed.json",
                      [&](Configuration& job) { config_of(job, "clustering")["tolu_zip"] = each.tolu_zip; });
        const std::string job_file = each.tolu_zip.empty() ? "job.json" : "changed.json";
        // Sets the times of the files and links back by a minute and then makes the marker
        // "before", so anything that the refused run creates or writes is newer than the marker.
        // With -h the links themselves are changed and not what they point to.
        run_well("touch -h -d '-1 min' * out/* && touch before");
        expect_failure(korvex + job_file + " " + each.inputs + " --out " + each.out, 2, each.message);
        // `find` prints nothing when nothing is newer than the marker. It also goes through this
        // folder outside "out", where the stray outputs would have landed.
        EXPECT_EQ(run("find . -newer before").output, "") << each.message;
    }
    EXPECT_TRUE(read_file("job.json") == job_text);

    // An empty name still makes the node write, and the numeric dump with it.
    write_job("changed.json", [&](Configuration& job) { config_of(job, "clustering")["tolu_zip"] = ""; });
    // Needs its own lines, since an empty `tolu_zip` in the table above stands for the usual name.
    expect_failure(korvex + "changed.json 1.npz --out out", 2, R"("tolu_zip":  names no file)");
    // The same job with graph2json.npz as an input: the clash must be found although the archive
    // has no usable name.
    expect_failure(korvex + "changed.json 1.npz graph2json.npz --out .", 2,
                   "./graph2json.npz would replace the input graph2json.npz");

    // Nor may two display archives meet.
    const std::vector<std::array<std::string, 3>> pairs{
        {"mabc.zip", "./mabc.zip", "./mabc.zip would be written twice"},
        {"mabc.zip", "1.trees.npz", "1.trees.npz would be written twice"},
        {"mabc.zip", "mabc.zip/m.zip", "out/mabc.zip/m.zip would make a folder of the output out/mabc.zip"},
        {"m.zip/m.zip", "m.zip",
         "clustering: \"tolu_zip\": out/m.zip/m.zip would make a folder of the output"},
    };
    for (const auto& [first, second, message] : pairs) {
        // The added component has no name and is not put into the chain, so outputs are compared
        // for the components of the job and not just for the nodes that run.
        write_job("two.json", [&](Configuration& job) {
            Configuration other = json(R"({"type": "MultiAlgBlobClustering"})");
            // Copied before the clustering gets its own new name below, so the two differ in
            // "tolu_zip" alone.
            other["config"] = config_of(job, "clustering");
            other["config"]["tolu_zip"] = second;
            job["components"].append(other);
            config_of(job, "clustering")["tolu_zip"] = first;
        });
        expect_failure(korvex + "two.json 1.npz --out out", 2, message);
    }

    // Names right at the limits still work.
    write_job("changed.json",
              [&](Configuration& job) { config_of(job, "clustering")["tolu_zip"] = longest_part; });
    // One byte shorter than the stem refused above: 240 + 10 + 5 = 255.
    const std::string stem(NAME_MAX - 15, 's');
    run_well("cp 1.npz " + stem + ".npz && " + korvex + "changed.json " + stem + ".npz --out longest");
    EXPECT_TRUE(fs::exists("longest/" + longest_part) && fs::exists("longest/" + stem + ".trees.npz"));
}

TEST_F(Host, ARunLeavesOnlyItsOwnCompleteResults)
{
    // bad/1.npz has the stem of a good input but only its first 999 bytes, so it fails while an
    // earlier 1.trees.npz exists under its output name. "precious" is the target of the links that
    // a run must not write through.
    run_well(korvex + "job.json 1.npz 2.npz --out earlier && mkdir bad && head -c 999 1.npz >bad/1.npz && "
                      "echo precious >precious");
    // Place 2 puts the node behind two others, so an event is held after the clustering has dealt
    // with it.
    write_held_job("held.json", 2);
    const std::string command = korvex + "job.json 1.npz 2.npz --out out";
    const std::vector<std::string> whole{"1.trees.npz", "2.trees.npz", "diagnostics.txt", "graph2json.npz",
                                         "mabc.zip"};
    struct Case {
        std::string what, command;
        int status;
        std::vector<std::string> files;
    };
    // The last case creates "release" before the start, so the first event passes. Once that file
    // is gone and "held" exists, the second event is waiting and the kill comes at a known point.
    // Status 137 is 128 + 9, for SIGKILL, which leaves the run no chance to tidy up: the lock and
    // the ".part" files remain.
    const std::vector<Case> cases{
        {"links in the way are replaced, not followed",
         "mkdir out && for name in 1.trees.npz 1.trees.npz.part mabc.zip.part diagnostics.txt.part; do "
         "ln -s ../precious out/$name; done && for name in mabc.zip graph2json.npz diagnostics.txt; do "
         "ln -s /dev/full out/$name; done && " +
             command,
         0, whole},
        {"when every input fails, no earlier result stays",
         "cp -r earlier out && " + korvex + "job.json bad/1.npz missing/2.npz --out out",
         1,
         {"diagnostics.txt", "mabc.zip"}},
        {"a disk that is full from the start", "mkdir out && ulimit -f 0 && " + command, 1, {}},
        {"a disk that fills up",
         "ulimit -f 3000 && " + command,
         1,
         {"diagnostics.txt", "graph2json.npz", "mabc.zip"}},
        {"a kill in the second input, held once the first is in the display archive",
         "touch release && " + korvex_with_hold + "held.json 1.npz 2.npz --out out & " +
             await("[ -e held ] && [ ! -e release ]") + "kill -KILL $!; wait $!",
         137,
         {".korvex.lock", "1.trees.npz", "diagnostics.txt.part", "graph2json.npz", "mabc.zip",
          "mabc.zip.part"}},
    };
    for (const Case& each : cases) {
        // Each case begins without the folder, and its own command makes whatever must be in the
        // way.
        fs::remove_all("out");
        const Outcome outcome = run(each.command);
        EXPECT_EQ(outcome.status, each.status) << each.what << "\n" << outcome.output;
        EXPECT_EQ(files_in("out"), std::set<std::string>(each.files.begin(), each.files.end())) << each.what;
        EXPECT_EQ(read_file("precious"), "precious\n");
        // Links that were in the way must have been replaced by real files. A link left in place
        // would mean that a result went to its target, such as /dev/full.
        EXPECT_EQ(run("find out -type l").output, "") << each.what;
        // `testzip` reads the members through and returns the first damaged one, or None. Names
        // ending in ".part" do not match the patterns, so only files under their final names have
        // to be whole, after the kill too.
        python(R"(
import glob, zipfile
for name in glob.glob('out/*.npz') + glob.glob('out/*.zip'):
    assert zipfile.ZipFile(name).testzip() is None, name)");
    }
    // The folder is still that of the last case, the killed run: its archive under the final name
    // must already hold the first input and nothing of the second.
    EXPECT_EQ(display_members(), "0/clustering-0-0.json");
}

// The folder exists, so the run gets as far as its first write, that of the lock. A failure from
// there on gives status 1, not the 2 of a job that cannot be set up.
TEST_F(Host, OutputThatCannotBeWrittenIsAFailure)
{
    // Unlike a folder without write permission, this holds for root too.
    expect_failure(korvex + "job.json 1.npz --out /proc", 1, "/proc: failed to write .korvex.lock");
}

/// A shell line that starts `korvex` with the arguments in the background, as $a, and waits until it holds
/// its output folder "out" and has written out/1.trees.npz. It then cannot go on, since its progress line
/// finds the pipe that takes it full, until `release_held` reads that. A minute at most, it is killed.
std::string start_held(const std::string& arguments)
{
    // Opening the pipe for reading and writing keeps the shell from blocking. The first `dd` fills
    // it in blocks and the second byte by byte, until not even one more fits. The shell closes its
    // own descriptor before the watchdog starts, so the watchdog does not inherit it and whoever
    // reads the pipe later sees its end when the run ends.
    return "mkfifo held && exec 3<>held && { dd if=/dev/zero of=held bs=4096 oflag=nonblock; "
           "dd if=/dev/zero of=held bs=1 oflag=nonblock; } 2>/dev/null; " +
           korvex + arguments + " --out out >&3 2>first.txt & a=$!; exec 3>&-; " + watchdog("$a") +
           await("[ -e out/1.trees.npz ]");
}

/// Lets the run of `start_held` go on, waits for its end, and prints its status.
const std::string release_held =
    "cat held >/dev/null & wait $a; echo \"first: $?\"; kill $watchdog; cat first.txt; ";

TEST_F(Host, ASecondRunIntoAHeldFolderTouchesNothing)
{
    run_well("mkdir elsewhere && ln -s ../out elsewhere/link");
    // The listing is taken and the times are set back while the first run is held, so whatever the
    // other runs do to the folder or its lock can be told apart from the first run's own work.
    std::string command = start_held("job.json 1.npz 2.npz") +
                          "ls -A out >listing && touch -d '-1 min' out/* out/.korvex.lock && touch before; ";
    // Four spellings of one folder, through a link and through "..": holding it must not depend on
    // how it is named.
    const std::vector<std::string> outs{"out", "./out/", "elsewhere/link", "$PWD/elsewhere/../out"};
    for (const std::string& out : outs)
        command += korvex + "job.json 3.npz --out " + out + "; echo \"status $?\"; ";
    // Both commands print nothing if the folder is untouched. They must come before the first run
    // is let go, which then writes its remaining results.
    command += "find out -newer before; ls -A out | diff listing -; " + release_held;

    std::string expected;
    for (const std::string& out : outs) {
        // The shell expands $PWD before the host sees it, so the expected message does the same:
        // substr(4) drops these four characters and leaves "/elsewhere/../out" to follow the
        // current folder.
        expected += "korvex: " + (out.starts_with("$") ? fs::current_path().string() + out.substr(4) : out) +
                    ": another run is writing in this folder, and holds .korvex.lock\nstatus 2\n";
    }
    // Comparing the whole output also shows that `find`, `diff` and the error file of the first
    // run printed nothing.
    EXPECT_EQ(run(command).output, expected + "first: 0\n");
    EXPECT_THAT(files_in("out"),
                ElementsAre("1.trees.npz", "2.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"));
    EXPECT_EQ(display_members(), "0/clustering-0-0.json 1/clustering-0-0.json");

    // The lock that a killed run leaves is taken over, and removed at the end.
    fs::remove_all("out");
    // start_held makes the pipe anew, and `mkfifo` fails on a name that is taken.
    fs::remove("held");
    // Waiting for the killed process makes sure that it is gone before the next run tries to take
    // the folder. Its status is 128 + 9 = 137.
    const Outcome killed =
        run(start_held("job.json 1.npz 2.npz") + "kill -KILL $a; wait $a; echo \"first: $?\"; " +
            "kill $watchdog; ls -A out; " + korvex + "job.json 3.npz --out out");
    EXPECT_EQ(killed.status, 0) << killed.output;
    EXPECT_THAT(killed.output, HasSubstr("first: 137\n.korvex.lock\n1.trees.npz\n"));
    // 1.trees.npz of the killed run stays, as it was complete and the new run has no input of that
    // name. The lock is gone.
    EXPECT_THAT(files_in("out"),
                ElementsAre("1.trees.npz", "3.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"));
}

TEST_F(Host, ASignalEndsTheSetupAtOnceOrTheRunAfterTheCurrentInputAndASecondOneGivesThatUp)
{
    // The reference for a run that is given up after these two inputs: its numeric dump must equal
    // that of a run which was given them alone.
    run_well(korvex + "job.json 1.npz 2.npz --out whole");
    // No file called "never" is created, so the setup waits until a signal ends it.
    write_held_job("setup.json", 0, {.setup = "never"});
    write_held_job("before.json", 1);                // the clustering's first stop comes right after it
    write_held_job("after.json", 2);                 // no stop comes after it
    write_held_job("busy.json", 1, {.stops = true}); // busy with the event until a stop is requested
    // Signals of one kind that are pending together count once, so each is let in on its own.
    const auto signal = [](const std::string& name, int times) {
        std::string command;
        for (int time = 0; time < times; ++time)
            command += "kill -" + name + " $pid; sleep 1; "; // later than a repeat of one request
        return command;
    };
    // Lets two events pass and waits for the third to be held. Waiting for "release" to disappear
    // shows that it has been used; touching it again too early would make one release out of two.
    const std::string release_two = "touch release; " + await("[ ! -e release ]") + "touch release; " +
                                    await("[ ! -e release ]") + await("[ -e held ]");
    const std::vector<std::string> two{"1.trees.npz", "2.trees.npz", "diagnostics.txt", "graph2json.npz",
                                       "mabc.zip"};
    // `then` is the part of the shell line that follows the start. It finds the run as $pid and
    // must leave its status in $status, which becomes the status of the whole line.
    struct Case {
        std::string what, job, then;
        int status;
        std::string message; ///< a pattern; empty when the run must not say that it stopped
        std::vector<std::string> files;
        std::string display;
        std::string shell{}; ///< what the shell does before it starts the run
    };
    std::vector<Case> cases;
    for (const auto& [name, number] : {std::pair{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}}) {
        // The expected status is 128 plus the signal: 130 for SIGINT, 143 for SIGTERM and 129 for
        // SIGHUP. The empty list of files means that the output folder must not even have been
        // made.
        cases.push_back({std::string("SIG") + name + " in the setup ends it at once",
                         "setup.json 1.npz",
                         // The setup waits for a file that never comes, so only the signal can end it.
                         await("[ -e held ]") + "kill -" + name + " $pid; wait $pid; status=$?",
                         128 + number,
                         "",
                         {},
                         ""});
    }
    // The signal arrives while the first event is held. That event still gets its results, the
    // second is not begun, and the status is 1 because an input was left out.
    cases.push_back({"the first signal lets the current input finish",
                     "before.json 1.npz 2.npz",
                     await("[ -e held ]") + signal("TERM", 1) + "touch release; wait $pid; status=$?",
                     1,
                     "stopped by SIGTERM after 1 of 2 inputs",
                     {"1.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"},
                     "0/clustering-0-0.json"});
    // The two signals differ in kind, so both are delivered, but they come within moments of each
    // other. Taken as two requests they would give up the first input; the expected result shows
    // it finished.
    cases.push_back({"one request sent to the run and again to its group counts once",
                     "before.json 1.npz 2.npz",
                     await("[ -e held ]") +
                         "kill -TERM $pid; kill -INT $pid; sleep 1; touch release; wait $pid; "
                         "status=$?",
                     1,
                     "stopped by SIG(TERM|INT) after 1 of 2 inputs", // whichever is handled first
                     {"1.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"},
                     "0/clustering-0-0.json"});
    // `trap '' HUP` in the shell is inherited by the run, as nohup does it. Two hang-ups would
    // otherwise give up the first input, but here both inputs must finish with status 0.
    cases.push_back({"a run started to ignore hang-ups goes on ignoring them",
                     "before.json 1.npz 2.npz",
                     await("[ -e held ]") + signal("HUP", 2) + "touch release; " + await("[ ! -e release ]") +
                         await("[ -e held ]") + "touch release; wait $pid; status=$?",
                     0,
                     "",
                     {"1.trees.npz", "2.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"},
                     "0/clustering-0-0.json 1/clustering-0-0.json",
                     "trap '' HUP; "});
    // The signals come while the third event is held. The first asks the run to end after this
    // input, the second gives the input up, and the third must change nothing. The results of the
    // two finished inputs stay.
    cases.push_back({"a second signal gives up the current input at the next stop",
                     "before.json 1.npz 2.npz 3.npz",
                     release_two + signal("INT", 3) + "touch release; wait $pid; status=$?", 128 + SIGINT,
                     "stopped by SIGINT after 2 of 3 inputs, giving up 3.npz", two,
                     "0/clustering-0-0.json 1/clustering-0-0.json"});
    // The last event is held behind the last point where it could be given up, so it finishes.
    // With no input left out, the run counts as complete in spite of the signals: status 0 and no
    // message.
    cases.push_back(
        {"signals once no stop is left stop nothing",
         "after.json 1.npz 2.npz 3.npz",
         release_two + signal("HUP", 3) + "touch release; wait $pid; status=$?",
         0,
         "",
         {"1.trees.npz", "2.trees.npz", "3.trees.npz", "diagnostics.txt", "graph2json.npz", "mabc.zip"},
         "0/clustering-0-0.json 1/clustering-0-0.json 2/clustering-0-0.json"});
    // No "release" is ever touched, so only the request to stop can end the node. As no input has
    // finished, there is neither a tree file nor a numeric dump, and the archive holds no
    // clustering.
    cases.push_back({"a second signal gives up a node that is busy between the points where it may stop",
                     "busy.json 1.npz 2.npz",
                     await("[ -e held ]") + signal("TERM", 2) + "wait $pid; status=$?",
                     128 + SIGTERM,
                     "stopped by SIGTERM after 0 of 2 inputs, giving up 1.npz",
                     {"diagnostics.txt", "mabc.zip"},
                     ""});
    for (const Case& each : cases) {
        fs::remove_all("out");
        // Files left by the case before would let the node go at once, or make the wait for "held"
        // end before this run has got there.
        fs::remove("release");
        fs::remove("held");
        // A child that the signals fail to end is ended all the same, and the test with it.
        const Outcome outcome =
            run(each.shell + korvex_with_hold + each.job + " --out out >log 2>&1 & pid=$!; " +
                watchdog("$pid") + each.then + "; kill $watchdog; cat log; exit $status");
        // Had the watchdog ended the run, the status would be 137, which none of the cases
        // expects.
        EXPECT_EQ(outcome.status, each.status) << each.what << "\n" << outcome.output;
        // A case without a message must not claim to have stopped. The others need the line in
        // full, after at least one line before it.
        if (each.message.empty())
            EXPECT_THAT(outcome.output, Not(HasSubstr("stopped"))) << each.what;
        else
            EXPECT_THAT(outcome.output, ContainsRegex("\nkorvex: " + each.message + "\n")) << each.what;
        // The case ends here, since files_in would throw on a folder that does not exist.
        if (each.files.empty()) {
            EXPECT_FALSE(fs::exists("out")) << each.what;
            continue;
        }
        EXPECT_EQ(files_in("out"), std::set<std::string>(each.files.begin(), each.files.end())) << each.what;
        EXPECT_EQ(display_members(), each.display) << each.what;
        // The cases in the setup have left the loop above, so a status over 128 now means an input
        // that was given up. It must have a progress line that says so.
        if (each.status > 128) {
            EXPECT_THAT(outcome.output, ContainsRegex(" of [23]  [1-3].npz  given up  [0-9.]+ s\n"));
            // Holds for the case that finished two inputs before it gave up the third. The dump
            // must show no trace of the event that was given up halfway.
            if (fs::exists("out/2.trees.npz")) {
                EXPECT_TRUE(read_file("out/graph2json.npz") == read_file("whole/graph2json.npz"))
                    << each.what;
            }
        }
    }
}

} // namespace
} // namespace Korvex
