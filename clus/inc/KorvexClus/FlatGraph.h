#pragma once

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/property_map/property_map.hpp>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// What a vertex stands for: in a point graph, the index of its point.
struct VertexProp {
    int index;
};

/// An undirected weighted graph in two flat arrays, on which Boost Graph's algorithms run.
///
/// It has at most one edge per pair of vertices, and lists its edges in the order of insertion and a vertex's
/// neighbours in ascending order. The lists of neighbours are laid out on the first request after a change.
template <typename Weight>
class FlatGraph {
public:
    struct Edge {
        std::uint32_t source = 0;
        std::uint32_t target = 0;
        Weight weight = 0;

        bool operator==(const Edge& other) const
        {
            return std::minmax(source, target) == std::minmax(other.source, other.target);
        }
    };

    explicit FlatGraph(std::size_t nvertices = 0) : m_nvertices(nvertices) {}

    std::size_t nvertices() const { return m_nvertices; }
    const std::vector<Edge>& edge_list() const { return m_edges; }
    VertexProp operator[](std::size_t vertex) const { return {static_cast<int>(vertex)}; }

    /// Links two vertices that are known not to be linked yet. The graph grows to hold them.
    void add_new_edge(std::size_t source, std::size_t target, Weight weight)
    {
        m_nvertices = std::max({m_nvertices, source + 1, target + 1});
        m_edges.push_back({static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(target), weight});
        m_first_neighbour.clear();
    }

    /// Adds edges in order, except between vertices that are linked by then: the first weight stays.
    void add_edges(std::span<const Edge> edges);

    /// The edges of a vertex, each with that vertex as its source.
    std::span<const Edge> neighbours(std::size_t vertex) const
    {
        if (m_first_neighbour.empty()) lay_out_neighbours();
        return {m_neighbours.data() + m_first_neighbour[vertex],
                m_neighbours.data() + m_first_neighbour[vertex + 1]};
    }

    /// Gives back the room that growth left in the edge list, and the lists of neighbours, which the next
    /// request lays out again. A cluster keeps its graph for later steps, and these are most of its size.
    void compact()
    {
        m_edges.shrink_to_fit();
        m_neighbours = {};
        m_first_neighbour = {};
    }

    /// The connected component of each vertex. Components are numbered in the order of their smallest vertex.
    std::vector<int> component_labels() const;

    // What Boost Graph asks of a graph.

    struct traversal_category : boost::incidence_graph_tag,
                                boost::vertex_list_graph_tag,
                                boost::edge_list_graph_tag {};
    using directed_category = boost::undirected_tag;
    using edge_parallel_category = boost::disallow_parallel_edge_tag;
    using vertex_descriptor = std::size_t;
    using edge_descriptor = Edge;
    using vertex_iterator = boost::counting_iterator<std::size_t>;
    using edge_iterator = const Edge*;
    using out_edge_iterator = const Edge*;
    using vertices_size_type = std::size_t;
    using edges_size_type = std::size_t;
    using degree_size_type = std::size_t;
    static constexpr std::size_t null_vertex() { return static_cast<std::size_t>(-1); }

    /// Reads edge weights as the type `T`.
    template <typename T>
    struct WeightMap {
        using category = boost::readable_property_map_tag;
        using key_type = Edge;
        using value_type = T;
        using reference = T;
        friend T get(WeightMap /*map*/, const Edge& edge) { return static_cast<T>(edge.weight); }
    };

    friend std::size_t num_vertices(const FlatGraph& g) { return g.m_nvertices; }
    friend std::size_t num_edges(const FlatGraph& g) { return g.m_edges.size(); }
    friend std::size_t source(const Edge& edge, const FlatGraph& /*g*/) { return edge.source; }
    friend std::size_t target(const Edge& edge, const FlatGraph& /*g*/) { return edge.target; }
    friend std::size_t out_degree(std::size_t vertex, const FlatGraph& g)
    {
        return g.neighbours(vertex).size();
    }
    friend auto out_edges(std::size_t vertex, const FlatGraph& g) { return ends_of(g.neighbours(vertex)); }
    friend auto edges(const FlatGraph& g) { return ends_of(g.m_edges); }
    friend std::pair<vertex_iterator, vertex_iterator> vertices(const FlatGraph& g)
    {
        return {vertex_iterator(0), vertex_iterator(g.m_nvertices)};
    }
    friend boost::identity_property_map get(boost::vertex_index_t /*tag*/, const FlatGraph& /*g*/)
    {
        return {};
    }
    friend WeightMap<Weight> get(boost::edge_weight_t /*tag*/, const FlatGraph& /*g*/) { return {}; }

private:
    static std::pair<const Edge*, const Edge*> ends_of(std::span<const Edge> edges)
    {
        return {edges.data(), edges.data() + edges.size()};
    }

    void lay_out_neighbours() const;

    std::size_t m_nvertices;
    std::vector<Edge> m_edges;
    mutable std::vector<Edge> m_neighbours;
    mutable std::vector<std::size_t> m_first_neighbour;
};

extern template class FlatGraph<float>;
extern template class FlatGraph<double>;

/// The number of components, given the label of each vertex.
inline int count_components(const std::vector<int>& labels)
{
    return labels.empty() ? 0 : *std::ranges::max_element(labels) + 1;
}

} // namespace Korvex::PointCloud::Facade

template <typename Weight>
struct boost::property_map<Korvex::PointCloud::Facade::FlatGraph<Weight>, boost::vertex_index_t> {
    using type = identity_property_map;
    using const_type = type;
};

template <typename Weight>
struct boost::property_map<Korvex::PointCloud::Facade::FlatGraph<Weight>, boost::edge_weight_t> {
    using type = typename Korvex::PointCloud::Facade::FlatGraph<Weight>::template WeightMap<Weight>;
    using const_type = type;
};
