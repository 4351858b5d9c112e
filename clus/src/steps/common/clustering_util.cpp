// Merging clusters that were found to belong together.

#include "KorvexClus/ClusterMerging.h"

#include "geometry/SpanningForest.h"
#include "steps/common/ClusterLinks.h"

#include <boost/graph/connected_components.hpp>

#include <iostream>

namespace Korvex::PointCloud::Facade {

namespace {

// Only reports to the error stream; nothing is repaired or removed.
void warn_of_broken_clusters(const Grouping& grouping)
{
    for (const Cluster* cluster : grouping.children()) {
        if (!cluster) {
            std::cerr << "merge_clusters: null live cluster on output!\n";
        } else if (cluster->nchildren() == 0) {
            std::cerr << "merge_clusters: empty live cluster on output!\n";
        } else {
            for (const Blob* blob : cluster->children()) {
                if (!blob) std::cerr << "merge_clusters: null live blob on output!\n";
            }
        }
    }
}

} // namespace

void merge_clusters(const cluster_connectivity_graph_t& g, Grouping& grouping, cluster_set_t& known_clusters,
                    const std::string& aname, const std::string& pcname)
{
    std::vector<int> labels(num_vertices(g));
    boost::connected_components(g, labels.data());

    // A copy, because the loop adds and destroys children while the graph's vertices go on naming
    // the original positions.
    Grouping::children_type originals = grouping.children();
    for (const ComponentInfo& group : components_of(labels)) {
        if (group.vertex_indices.size() < 2) continue;

        Cluster& fresh = grouping.make_child();
        std::vector<int> source_of_blob;
        int nsources = 0;
        for (const std::size_t vertex : group.vertex_indices) {
            // A vertex with a negative value stands for no cluster; it only helps to connect the
            // others.
            if (g[vertex] < 0) continue;
            Cluster*& source = originals.at(g[vertex]);
            fresh.take_children(*source);
            // Only the newly added tail is filled: sources of 3 and 2 blobs give 0, 0, 0, 1, 1.
            source_of_blob.resize(fresh.nchildren(), nsources++);
            // The set is keyed by pointer, so the erase comes before destroy_child, which clears
            // the pointer it is given.
            known_clusters.erase(source);
            grouping.destroy_child(source);
        }
        if (!aname.empty() && !pcname.empty()) fresh.put_pcarray(source_of_blob, aname, pcname);
        known_clusters.insert(&fresh);
    }
    warn_of_broken_clusters(grouping);
}

ClusterLinks::ClusterLinks(Grouping& grouping) : m_grouping(grouping)
{
    // Positions follow the order of the children, which must not change between here and the
    // merge.
    for (const Cluster* cluster : grouping.children())
        m_positions.emplace(cluster, m_positions.size());
}

void ClusterLinks::merge(cluster_set_t& known_clusters, const std::string& source_array) const
{
    cluster_connectivity_graph_t graph(m_links.begin(), m_links.end(), m_positions.size());
    // Each vertex carries its own number, which merge_clusters uses as an index into the children.
    for (std::size_t position = 0; position < m_positions.size(); ++position)
        graph[position] = static_cast<int>(position);
    merge_clusters(graph, m_grouping, known_clusters, source_array, "perblob");
}

void ClusterLinks::merge(const std::string& source_array) const
{
    // merge_clusters needs a set to update, but this caller keeps none.
    cluster_set_t unused;
    merge(unused, source_array);
}

BoxTree box_tree(const std::vector<Cluster*>& clusters)
{
    // Box i belongs to clusters[i].
    std::vector<BoundingBox> boxes;
    boxes.reserve(clusters.size());
    for (const Cluster* cluster : clusters)
        boxes.push_back(cluster->bounds());
    return BoxTree(std::move(boxes));
}

std::vector<Cluster*> longest_first(const Grouping& grouping)
{
    // Sorting a copy leaves the grouping's own order alone, and clusters of equal length keep that
    // order among themselves.
    std::vector<Cluster*> clusters = grouping.children();
    std::ranges::stable_sort(clusters, std::greater{}, &Cluster::get_length);
    return clusters;
}

} // namespace Korvex::PointCloud::Facade
