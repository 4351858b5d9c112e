// The steps of the example job, one after the other, on a generated event.

#include "KorvexClus/ClusteringFuncs.h"
#include "KorvexSim/RandomScene.h"
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"
#include "support/Components.h"
#include "support/Scene.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace PointCloud::Facade;

namespace {

/// A blob's first tick and its wires, which tell it from all others.
using BlobKey = std::pair<int, RayGrid::wire_ranges_t>;
using Partition = std::vector<std::vector<BlobKey>>;

// The planes go in the order u, v, w. These keys must equal those that truth_of builds from slice
// times and bounds, because truth.at throws for a key that the map lacks.
BlobKey key_of(const Blob& blob)
{
    return {blob.slice_index_min(),
            {{{blob.u_wire_index_min(), blob.u_wire_index_max()},
              {blob.v_wire_index_min(), blob.v_wire_index_max()},
              {blob.w_wire_index_min(), blob.w_wire_index_max()}}}};
}

// Holds copies of the keys, not pointers, so a partition stays usable after later steps have
// changed the tree. Clusters and blobs keep the order of the tree, so comparing two partitions
// compares that order too.
Partition partition_of(const Grouping& grouping)
{
    Partition partition;
    for (const Cluster* cluster : grouping.children())
        std::ranges::transform(cluster->children(), std::back_inserter(partition.emplace_back()),
                               [](const Blob* blob) { return key_of(*blob); });
    return partition;
}

// std::ranges::includes needs sorted input. Repeated keys are kept, which is how a doubled blob
// shows up.
std::vector<BlobKey> sorted_blobs(const Partition& partition)
{
    std::vector<BlobKey> blobs;
    std::ranges::copy(partition | std::views::join, std::back_inserter(blobs));
    std::ranges::sort(blobs);
    return blobs;
}

std::map<BlobKey, int> truth_of(const Sim::Scene& scene)
{
    const Aux::ImageTables live = Sim::image(*anode()->face(0), scene).live;
    std::map<BlobKey, int> truth;
    for (std::size_t row = 0; row < live.blob.truth.size(); ++row) {
        // The slice starts at a time; divided by the length of a tick it becomes the index that
        // key_of takes from the blob.
        const int tick = static_cast<int>(live.slice.start[live.blob.slice[row]] / TPCParams{}.tick);
        truth[{tick, live.blob.bounds[row]}] = live.blob.truth[row];
    }
    return truth;
}

/// The adjusted Rand index over the real blobs: 1 for the true partition, 0 for a random one. A blob that is
/// missing counts as a cluster of its own.
double agreement(const Partition& partition, const std::map<BlobKey, int>& truth)
{
    // Each count goes up by the pairs that a new member forms with those before it.
    double true_pairs = 0, found_pairs = 0, right_pairs = 0, all_pairs = 0;
    std::map<int, int> per_label;
    for (int nreal = 0; const auto& [blob, label] : truth) {
        if (label == Sim::ghost) continue;
        true_pairs += per_label[label]++;
        all_pairs += nreal++;
    }
    for (const std::vector<BlobKey>& cluster : partition) {
        // Starts afresh for each cluster, so right_pairs counts pairs that share both cluster and
        // label.
        per_label.clear();
        for (int nreal = 0; const BlobKey& blob : cluster) {
            if (truth.at(blob) == Sim::ghost) continue;
            right_pairs += per_label[truth.at(blob)]++;
            found_pairs += nreal++;
        }
    }
    // With labels 1, 1, 2, 2 there are 2 true pairs of 6. Lumping all four together finds 6 pairs,
    // 2 of them right; chance gives 2 * 6 / 6 = 2, so the index is 0. The true partition gives (2
    // - 0.67) / (2 - 0.67) = 1.
    const double by_chance = true_pairs * found_pairs / all_pairs;
    return (right_pairs - by_chance) / ((true_pairs + found_pairs) / 2 - by_chance);
}

Configuration example_steps()
{
    const Configuration job = json(read_file(KORVEX_EXAMPLE_JOB));
    for (const Configuration& component : job["components"]) {
        if (component["type"] == "MultiAlgBlobClustering") return component["config"]["func_cfgs"];
    }
    return {};
}

/// The partition at the start and after each step, with every cluster checked on the way.
std::vector<Partition> history_of(const Sim::Scene& event, int face)
{
    const Scene scene(event.segments,
                      {.dead_wires = event.dead_wires, .ghosts = true, .params = {.face = face}});
    std::vector<Partition> history{partition_of(scene.live())};
    // One set serves the whole chain, so what a step puts in it reaches the steps after it.
    cluster_set_t cluster_connected_dead;
    for (const Configuration& step : example_steps()) {
        const std::string name = step["name"].asString();
        getClusteringFunction(step)(scene.live(), scene.dead(), cluster_connected_dead);
        EXPECT_TRUE(std::ranges::all_of(scene.live().children(), [](const Cluster* c) {
            return c->sanity();
        })) << name;

        // Has to be taken before the next line appends to the history, which changes what back()
        // is.
        const std::vector<BlobKey> before = sorted_blobs(history.back());
        const std::vector<BlobKey> after = sorted_blobs(history.emplace_back(partition_of(scene.live())));
        EXPECT_TRUE(std::ranges::includes(before, after)) << name << " doubled a blob";
        // These two steps may drop blobs. For the others, equal size together with the inclusion
        // above means exactly the same blobs.
        if (name != "clustering_deghost" && name != "clustering_separate") {
            EXPECT_EQ(after.size(), before.size()) << name << " lost a blob";
        }
    }
    return history;
}

TEST(ClusteringChain, RecoversTheParticlesOfAnEventOnEitherFace)
{
    const Sim::Scene event = Sim::random_scene(*anode()->face(0), 3, 0, 12);
    const std::vector<Partition> history = history_of(event, 0);
    // The partition at the start, plus one for each of 13 steps.
    ASSERT_EQ(history.size(), 1 + 13u);
    // The keys carry no face, so both histories can be compared directly, down to the order of
    // clusters and blobs.
    EXPECT_TRUE(history_of(event, 1) == history);

    const std::map<BlobKey, int> truth = truth_of(event);
    const auto nghosts = [&](const Partition& partition) {
        return std::ranges::count_if(partition | std::views::join,
                                     [&](const BlobKey& blob) { return truth.at(blob) == Sim::ghost; });
    };
    // The division is of integers, so this also fails if the event starts with fewer than two
    // ghosts.
    EXPECT_LT(nghosts(history.back()), nghosts(history.front()) / 2);
    EXPECT_LT(agreement(history.front(), truth), 0.7);
    EXPECT_GT(agreement(history.back(), truth), 0.95);
}

} // namespace
