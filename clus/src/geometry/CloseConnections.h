#pragma once

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::PointCloud::Facade {

/// The most pairs of blobs in the same or nearby time slices that one cluster may compare to find those that
/// touch: far more than the clusters of busy events compare, and far fewer than a million blobs piled in one
/// slice would compare, half a million million.
inline constexpr std::uint64_t max_nearby_blob_pairs = 1'000'000'000;

/// Adds the local edges of a cluster's point graph.
///
/// A blob's points lie on a lattice of two planes' wires. A point is linked to its lattice neighbours in its
/// own blob, and to its nearest lattice neighbours in the blobs that touch it, up to two time slices away.
/// A cluster whose blobs would compare more than `max_nearby_pairs` pairs fails before any is compared.
void add_close_connections(const Cluster& cluster, MCUGraph& graph,
                           std::uint64_t max_nearby_pairs = max_nearby_blob_pairs);

} // namespace Korvex::PointCloud::Facade
