// A few bytes of input or of settings must not claim the memory of the machine: each case runs the host under
// a limit on its address space, and an input that is refused leaves the next one to run.

#include "ExampleJob.h"
#include "Programs.h"

#include "KorvexTest/Support.h"
#include "KorvexUtil/Configuration.h"

namespace Korvex {
namespace {

namespace fs = std::filesystem;
using Test::Outcome;
using Test::python;
using Test::run;
using testing::ContainsRegex;
using testing::HasSubstr;

using Programs::korvex;
using Programs::make_events;

/// The address space that the host starts with is some 80 MB.
constexpr int refused_file_mb = 200;
/// No event may take the process past this.
constexpr int event_mb = 4096;

/// The sanitizers reserve terabytes of address space, so they get no limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool can_limit = false;
#else
// Where this is false the cases run without the `ulimit` prefix, so the host's own checks must
// still refuse them with the same messages. The case "big" is then skipped.
constexpr bool can_limit = true;
#endif

/// Writes the example job with the stepped sampler's settings changed.
void write_job(const std::string& path, const std::string& sampler_settings)
{
    // The example job is read from its own file on each call, so the settings written to one job
    // never reach the next.
    ExampleJob::write_job(path, [&](Configuration& job) {
        Configuration& sampler = ExampleJob::config_of(job, "stepped");
        const Configuration settings = Test::json(sampler_settings);
        // A key replaces that one setting as a whole and leaves the rest: {"tbins": 100} changes a
        // single number, a "strategy" list takes the place of the former strategy, and "{}" writes
        // the job unchanged.
        for (const std::string& key : settings.getMemberNames())
            sampler[key] = settings[key];
    });
}

/// Copies `base` to `out`, but with `member` declaring `shape`. Its values are zeros, which deflate a
/// thousandfold, or nothing at all if `honest` is false.
const char* const bomb_maker = R"(
import zipfile
def bomb(out, member, dtype, shape, honest=True, base='ev.npz'):
    event = np.load(base)
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name in event.files:
            with z.open(name + '.npy', 'w', force_zip64=True) as f:
                if name != member:
                    np.lib.format.write_array(f, event[name])
                    continue
                np.lib.format.write_array_header_1_0(
                    f, {'descr': np.dtype(dtype).str, 'fortran_order': False, 'shape': shape})
                size = int(np.prod(shape)) * np.dtype(dtype).itemsize if honest else 0
                zeros = bytes(1 << 24)
                for start in range(0, size, len(zeros)):
                    f.write(zeros[:size - start])
)";

// The order of the steps matters: the events come first, then the jobs, then a plain run whose
// tree file the script needs, then the oversized inputs, and only then the runs under a limit.
TEST(BoundedMemory, WhatWouldExhaustTheMemoryFailsEarlyAndAlone)
{
    const Korvex::Test::ScratchDir scratch;
    // Both calls write event-1.npz into the same folder, so the first result is renamed before the
    // second is made. ev.npz is the small event that must succeed; big.npz, with 30 cosmics, needs
    // more memory than its case allows.
    ASSERT_EQ(
        run(make_events + KORVEX_EXAMPLE_JOB " --count 1 --cosmics 2 --out . && mv event-1.npz ev.npz && " +
            make_events + KORVEX_EXAMPLE_JOB " --count 1 --cosmics 30 --out . && mv event-1.npz big.npz")
            .status,
        0);
    write_job("job.json", "{}");
    write_job("tbins.json", R"({"tbins": 100})");
    write_job("many.json", R"({"tbins": 10000})");
    write_job("step.json", R"({"strategy": [{"name": "bound", "step": 1e-6}, "stepped"]})");
    // Runs without a limit and leaves ev.trees.npz, which the script takes as the base of tree.npz
    // and which the "trees" cases use as their second input.
    ASSERT_EQ(run(korvex + "job.json ev.npz --out . >/dev/null").status, 0);
    // The sizes lie just past a bound or far past the limit. The links alone would take 10^8 * 2 *
    // 4 bytes = 800 MB, and tree.npz declares 1.2 * 10^9 bytes against 1073741824. In
    // two-trees.npz each tree is within 1000001 nodes, but 500001 + 500002 = 1000003 is one more
    // than the 1000002 for both. In halves.npz, 250001 + 250000 is one blob too many.
    python(std::string(bomb_maker) + R"(
import json
job = json.load(open('job.json'))
job['chain'] = ['MultiAlgBlobClustering:clustering']
del job['anode']
json.dump(job, open('trees.json', 'w'))
bomb('links.npz', 'live/links', '<i4', (10**8, 2))
bomb('activity.npz', 'live/activity/value', '<f4', (5 * 10**7,))
bomb('bounds.npz', 'dead/blob/bounds', '<i8', (10**7, 3, 2))
bomb('ident.npz', 'ident', '<i4', (10**8,))
bomb('hollow.npz', 'live/blob/charge', '<f8', (10**6,), honest=False)
bomb('tree.npz', 'pointtrees/1/live/data/3d/x', '<f4', (3 * 10**8,), base='ev.trees.npz')
parents = np.zeros(2 * 10**7, '<i4')
parents[0] = -1
np.savez_compressed('nodes.npz', ident=np.array([1], '<i4'), **{'pointtrees/1/live/parents': parents})
np.savez_compressed('two-trees.npz', ident=np.array([1], '<i4'),
                    **{f'pointtrees/1/{half}/parents': parents[:rows] for half, rows in (('live', 500001), ('dead', 500002))})
# Blobs that fit each half, but not both: every column of a half's blob table has its rows.
event = dict(np.load('ev.npz'))
for half, rows in (('live', 250001), ('dead', 250000)):
    for name in [name for name in event if name.startswith(half + '/blob/')]:
        event[name] = np.zeros((rows,) + event[name].shape[1:], event[name].dtype)
np.savez_compressed('halves.npz', **event))");

    // The second input is small, and only a setting of the job could keep it from running.
    struct Case {
        // File names without their extension. `input` is the one that must fail, and `second`,
        // when not empty, the one that must still succeed after it.
        std::string job, input, second;
        int megabytes;
        // A regular expression, which must match within a single line of the output.
        std::string message;
    };
    // The refused files get 200 MB, so reading one of the large arrays before checking its shape
    // would fail with another message. The three sampler cases take the good event and fail only
    // while its points are made or clustered, hence the larger limit. For "big" 140 MB is enough
    // to start the host but not to finish the event.
    const Case cases[] = {
        {"job", "links", "ev", refused_file_mb,
         "links.npz: live/links has 100000000 rows, more than the 2000000 that"},
        {"job", "activity", "ev", refused_file_mb,
         "activity.npz: live/activity/value has 50000000 rows, but live/activity/slice has "},
        {"job", "bounds", "ev", refused_file_mb,
         "bounds.npz: dead/blob/bounds has 10000000 rows, but dead/blob/slice"},
        {"job", "ident", "ev", refused_file_mb, "ident.npz: ident has 100000000 values, not one"},
        {"job", "hollow", "ev", refused_file_mb,
         "hollow.npz: live/blob/charge.npy: the array header declares 8000000 bytes of values, but the zip "
         "file 0"},
        {"tbins", "ev", "", event_mb,
         R"(ev.npz: MultiAlgBlobClustering:clustering: a cluster of [0-9]+ points would )"
         R"(get more than [0-9]+ close links: check the sampler's "tbins" and "step")"},
        {"many", "ev", "", event_mb,
         R"(ev.npz: PointTreeBuilding:trees: the event would get more than 1900000 )"
         R"(points, [0-9]+ from its first [0-9]+ blobs: check the sampler's "tbins")"},
        {"step", "ev", "", event_mb,
         R"(ev.npz: PointTreeBuilding:trees: blob 0 would get [0-9]+ points, more than )"
         R"(the 1900000 of an event: check the sampler's "tbins" and "step")"},
        {"trees", "tree", "ev.trees", refused_file_mb,
         "tree.npz: pointtrees/1/live/data/3d/x takes the arrays past the 1073741824 bytes that a tree file"},
        {"job", "halves", "ev", refused_file_mb,
         "halves.npz: the live and dead blobs are 500001, more than the 500000 that an event may have"},
        {"trees", "nodes", "ev.trees", refused_file_mb,
         "nodes.npz: pointtrees/1/live/parents has 20000000 nodes, more than the 1000001 of a tree"},
        {"trees", "two-trees", "ev.trees", refused_file_mb,
         "two-trees.npz: pointtrees/1/(live|dead)/parents takes the trees past the 1000002 nodes of the "
         "trees"},
        {"job", "big", "ev", 140, "big.npz: [^\n]*out of memory"},
    };
    for (const auto& [job, input, second, megabytes, message] : cases) {
        if (!can_limit && input == "big") continue; // only the limit makes it fail
        // `ulimit -v` counts in units of 1024 bytes, so 200 MB becomes 204800. The `&&` keeps the
        // host from running at all if the limit cannot be set.
        const std::string limit = can_limit ? "ulimit -v " + std::to_string(megabytes * 1024) + " && " : "";
        const std::string inputs = input + ".npz" + (second.empty() ? "" : " " + second + ".npz");
        const Outcome outcome = run(limit + korvex + job + ".json " + inputs + " --out " + input);
        // Status 1 means that an input failed but the run was carried through. A crash, or a job
        // refused at its setup, would give another status.
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        // The message must stand on one line and be followed directly by the progress line of the
        // same input, so no stack trace or other output may come between them.
        EXPECT_THAT(outcome.output, ContainsRegex("(^|\n)korvex: [^\n]*" + message + "[^\n]*\n1 of [12]  " +
                                                  input + ".npz  failed"))
            << outcome.output;
        if (!second.empty()) {
            // The event came from a generated event-1.npz, so its ident is 1, in the tree file
            // made from it too.
            EXPECT_THAT(outcome.output, HasSubstr("2 of 2  " + second + ".npz  ident 1"));
        }
    }
}

} // namespace
} // namespace Korvex
