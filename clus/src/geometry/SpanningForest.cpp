#include "geometry/SpanningForest.h"

#include <boost/graph/prim_minimum_spanning_tree.hpp>

namespace Korvex::PointCloud::Facade {

std::vector<ComponentInfo> components_of(const std::vector<int>& labels)
{
    std::vector<ComponentInfo> components;
    for (int id = 0, count = count_components(labels); id < count; ++id)
        components.emplace_back(id);
    for (std::size_t vertex = 0; vertex < labels.size(); ++vertex)
        components[labels[vertex]].add_vertex(vertex);
    return components;
}

std::vector<std::pair<std::size_t, std::size_t>> spanning_pairs(const FlatGraph<double>& temp_graph)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> predecessor(temp_graph.nvertices());
    for (const ComponentInfo& component : components_of(temp_graph.component_labels())) {
        if (component.vertex_indices.size() < 2) continue;

        boost::prim_minimum_spanning_tree(temp_graph, predecessor.data(),
                                          boost::root_vertex(component.min_vertex));
        for (const std::size_t vertex : component.vertex_indices) {
            const auto [src, dst] = std::minmax(vertex, predecessor[vertex]);
            if (src != dst) pairs.emplace_back(src, dst);
        }
    }
    return pairs;
}

void process_mst_deterministically(const FlatGraph<double>& temp_graph, const LinkTable& index_index_dis,
                                   LinkTable& index_index_dis_mst)
{
    for (const auto& [src, dst] : spanning_pairs(temp_graph))
        index_index_dis_mst(src, dst) = index_index_dis(src, dst);
}

} // namespace Korvex::PointCloud::Facade
