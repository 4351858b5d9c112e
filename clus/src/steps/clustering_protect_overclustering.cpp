// The merging steps join by geometry alone. This step asks the detector: it bridges the gaps inside each
// cluster only where the wires saw charge along the bridge, or were dead, and splits the cluster into what
// then hangs together.

#include "KorvexClus/ClusteringSteps.h"

#include "geometry/Bridging.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// Gives the new clusters, or nothing if the cluster stays as it is.
std::map<int, Cluster*> Separate_overclustering(Cluster* cluster)
{
    Grouping& grouping = *cluster->grouping();
    MCUGraph graph = cluster->close_graph();
    const line_test_t refuses = unsupported_line_test(grouping);
    const LineRefusals refusals = unsupported_line_refusals(grouping);
    bridge_components(*cluster,
                      {.refuses_closest = refuses,
                       .refuses_directional = refuses,
                       .closest_refused_from = unsupported_line_reach(grouping),
                       .closest_refused_between = refusals.between,
                       .closest_refused_toward = refusals.toward},
                      graph);

    const std::vector<int> labels = graph.component_labels();
    if (count_components(labels) < 2) return {};

    // A blob without points goes with the first that has some.
    std::vector<int> b2groupid = components_of_blobs(*cluster, labels);
    const int first_group = *std::ranges::find_if(b2groupid, [](int group) { return group >= 0; });
    std::ranges::replace(b2groupid, -1, first_group);
    return grouping.separate(cluster, b2groupid, true);
}

} // namespace

void clustering_protect_overclustering(Grouping& live_grouping)
{
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a split changes the list
    const std::vector<Cluster*> live_clusters = live_grouping.children();
    for (Cluster* cluster : live_clusters)
        Separate_overclustering(cluster);
}

} // namespace Korvex::PointCloud::Facade
