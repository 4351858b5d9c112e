#pragma once

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::PointCloud::Facade {

/// Adds the local edges of a cluster's point graph.
///
/// A blob's points lie on a lattice of two planes' wires. A point is linked to its lattice neighbours in its
/// own blob, and to its nearest lattice neighbours in the blobs that touch it, up to two time slices away.
void add_close_connections(const Cluster& cluster, MCUGraph& graph);

} // namespace Korvex::PointCloud::Facade
