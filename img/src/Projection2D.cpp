/*
 * Joins touching blobs in a union-find over all vertices, then walks the vertices in ascending
 * order, which settles both the numbering of the clusters and the order inside each.
 */
#include "KorvexImg/Projection2D.h"

#include <boost/pending/disjoint_sets.hpp>

namespace Korvex::Img::Projection2D {

geom_clusters_t get_geom_clusters(const cluster_graph_t& graph)
{
    const std::size_t nvertices = graph.vertices().size();
    const auto is_blob = [&](cluster_graph_t::vertex_t vertex) { return graph[vertex].code() == 'b'; };

    boost::disjoint_sets_with_storage<> touching(nvertices);
    for (const auto& [a, b] : graph.edges()) {
        if (is_blob(a) && is_blob(b)) touching.union_set(a, b);
    }

    geom_clusters_t clusters;
    // Indexed by a set's representative, and null until its first blob is met. The pointers stay
    // valid because a std::map does not move its values.
    std::vector<geom_clusters_t::mapped_type*> cluster_of_set(nvertices);
    for (std::size_t vertex = 0; vertex < nvertices; ++vertex) {
        if (!is_blob(vertex)) continue;
        auto*& cluster = cluster_of_set[touching.find_set(vertex)];
        if (!cluster) cluster = &clusters[static_cast<int>(clusters.size())];
        cluster->push_back(vertex);
    }
    return clusters;
}

} // namespace Korvex::Img::Projection2D
