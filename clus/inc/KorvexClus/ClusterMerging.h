#pragma once

#include "KorvexClus/ClusterSet.h"

#include <boost/graph/adjacency_list.hpp>

namespace Korvex::PointCloud::Facade {

/// Which clusters belong together. A vertex holds a position in `Grouping::children()`, or a negative number
/// if it stands for no cluster.
using cluster_connectivity_graph_t = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, int>;

/// Replaces each connected group of clusters by a fresh one at the end of the grouping, in the order of the
/// groups' first vertices. The fresh clusters enter `known_clusters`.
///
/// Given both names, a fresh cluster gets the array `aname` in its cloud `pcname`, which tells for each blob
/// from which of the group's clusters it came.
void merge_clusters(const cluster_connectivity_graph_t& g, Grouping& grouping, cluster_set_t& known_clusters,
                    const std::string& aname = "", const std::string& pcname = "perblob");

} // namespace Korvex::PointCloud::Facade
