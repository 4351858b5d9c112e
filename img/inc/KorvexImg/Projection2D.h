#pragma once

#include "KorvexIface/ICluster.h"

#include <map>
#include <vector>

namespace Korvex::Img::Projection2D {

/// The blob vertices of each geometric cluster, ascending, by cluster id.
using geom_clusters_t = std::map<int, std::vector<cluster_graph_t::vertex_t>>;

/// The groups of blobs that blob-to-blob edges connect, numbered from 0 in the order of their lowest vertex.
/// Blobs that only share a slice or a wire stay apart.
geom_clusters_t get_geom_clusters(const cluster_graph_t& graph);

} // namespace Korvex::Img::Projection2D
