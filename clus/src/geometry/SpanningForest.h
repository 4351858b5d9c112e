#pragma once

#include "KorvexClus/Facade_Util.h"
#include "KorvexClus/FlatGraph.h"
#include "KorvexUtil/BoundingBox.h"

#include <functional>
#include <limits>
#include <optional>

namespace Korvex::PointCloud::Facade {

/// One connected component of a graph.
struct ComponentInfo {
    explicit ComponentInfo(int id) : component_id(id) {}

    void add_vertex(std::size_t vertex)
    {
        vertex_indices.push_back(vertex);
        min_vertex = std::min(min_vertex, vertex);
    }

    int component_id;
    std::vector<std::size_t> vertex_indices;
    std::size_t min_vertex = std::numeric_limits<std::size_t>::max();
    double total_weight = 0;
};

/// The components that the labels of the vertices describe, by id.
std::vector<ComponentInfo> components_of(const std::vector<int>& labels);

/// A possible bridge between two components: a point in the cloud of each, and their distance.
struct Link {
    int first = -1;
    int second = -1;
    double length = invalid_dist;

    bool valid() const { return first >= 0; }
};

/// A link for each pair j < k of components.
class LinkTable {
public:
    explicit LinkTable(std::size_t ncomponents) : m_links(ncomponents * (ncomponents - 1) / 2) {}

    Link& operator()(std::size_t j, std::size_t k) { return m_links[k * (k - 1) / 2 + j]; }
    const Link& operator()(std::size_t j, std::size_t k) const { return m_links[k * (k - 1) / 2 + j]; }

private:
    std::vector<Link> m_links;
};

/// The pairs (smaller, larger) of components that a minimum spanning forest of `temp_graph` joins.
///
/// Each tree grows by Prim's method from its smallest vertex and meets neighbours in ascending order, so
/// equal weights are settled the same way whatever the order in which the edges were added.
std::vector<std::pair<std::size_t, std::size_t>> spanning_pairs(const FlatGraph<double>& temp_graph);

/// The weight of the edge between vertices j < k, if they are linked.
using pair_weight_t = std::function<std::optional<double>(std::size_t j, std::size_t k)>;

/// The pairs that `spanning_pairs` gives for the graph in which every two vertices j < k are linked when
/// `weight_of(j, k)` has a value, and by that weight. Vertex j lies in `boxes[j]`, and no weight is less than
/// the `banded_gap` of its two boxes, as no link between the bridging's pieces (Bridging.cpp) is. Vertices of
/// different `groups` are known to be unconnected, by any path. The graph is never made: only the pairs of
/// one group whose weights could change what Prim's method does are asked for, and the memory grows with the
/// vertices alone. Points off the finite space: see the rule of every index in docs/architecture.md, and its
/// one exception, which is this one's too.
std::vector<std::pair<std::size_t, std::size_t>>
spanning_pairs_of_boxes(const std::vector<BoundingBox>& boxes, const std::vector<std::size_t>& groups,
                        const pair_weight_t& weight_of);

/// Copies the links of the pairs that `spanning_pairs` gives from one table to the other.
void process_mst_deterministically(const FlatGraph<double>& temp_graph, const LinkTable& index_index_dis,
                                   LinkTable& index_index_dis_mst);

} // namespace Korvex::PointCloud::Facade
