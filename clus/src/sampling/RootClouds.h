#pragma once

#include "KorvexClus/Facade_Grouping.h"
#include "KorvexIface/ICluster.h"

/// The clouds of the live root, which show the event as each wire plane saw it.
///
/// Every wire is filed under the given face, whichever face it lies on. A plane with nothing to show gets no
/// cloud. The grouping must have its anode and its parameters.
namespace Korvex::Clus {

/// "ctpc_f<face>p<plane>": a point in drift and pitch for each active wire of each slice.
void add_ctpc(PointCloud::Facade::Grouping& grouping, const cluster_graph_t& graph,
              const IAnodeFace::pointer& face);

/// "dead_winds_f<face>p<plane>", and the grouping's map of the same: for each dead wire, one drift range over
/// all slices in which it is dead.
void add_dead_winds(PointCloud::Facade::Grouping& grouping, const cluster_graph_t& graph,
                    const IAnodeFace::pointer& face);

} // namespace Korvex::Clus
