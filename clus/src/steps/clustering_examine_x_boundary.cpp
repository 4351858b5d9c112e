// Charge outside the drift volume came at another time than the beam. So a small piece out there, with a gap
// before it, cannot belong to a cluster that otherwise lies inside, and is split off.

#include "KorvexClus/ClusteringSteps.h"

namespace Korvex::PointCloud::Facade {

void clustering_examine_x_boundary(Grouping& live_grouping)
{
    const TPCParams& tp = live_grouping.get_params();
    const std::vector<Cluster*> live_clusters = live_grouping.children();
    for (Cluster* cluster : live_clusters) {
        if (!(cluster->get_length() > 50 * mm && cluster->get_length() < 1500 * mm)) continue;

        const std::vector<int> groups =
            cluster->examine_x_boundary(tp.FV_xmin - tp.FV_xmin_margin, tp.FV_xmax + tp.FV_xmax_margin);
        if (groups.empty()) continue;

        live_grouping.separate(cluster, groups, true);
        KORVEX_ASSERT(cluster == nullptr);
    }
}

} // namespace Korvex::PointCloud::Facade
