#pragma once

#include "KorvexIface/IBlob.h"

#include <cstddef>
#include <utility>
#include <variant>

namespace Korvex {

/// A vertex of a cluster graph: one imaging object.
struct cluster_node_t {
    std::variant<IChannel::pointer, IWire::pointer, IBlob::pointer, ISlice::pointer> ptr;

    /// The initial of the object's kind: 'c', 'w', 'b' or 's'.
    char code() const { return "cwbs"[ptr.index()]; }

    /// The object of a vertex whose code is 'b', or 's'.
    const IBlob::pointer& blob() const { return std::get<IBlob::pointer>(ptr); }
    const ISlice::pointer& slice() const { return std::get<ISlice::pointer>(ptr); }
};

/// An undirected graph of imaging objects, in which an edge between two blobs says that they touch.
class cluster_graph_t {
public:
    using vertex_t = std::size_t;
    using edge_t = std::pair<vertex_t, vertex_t>;

    /// Returns the new vertex's index; indices count up from 0.
    vertex_t add_vertex(cluster_node_t node);

    /// An end that is no vertex is an `IndexError`.
    void add_edge(vertex_t a, vertex_t b);

    const cluster_node_t& operator[](vertex_t vertex) const { return m_vertices[vertex]; }
    const std::vector<cluster_node_t>& vertices() const { return m_vertices; }
    const std::vector<edge_t>& edges() const { return m_edges; }

private:
    std::vector<cluster_node_t> m_vertices;
    std::vector<edge_t> m_edges;
};

/// What imaging found in one event.
class ICluster : public IData<ICluster> {
public:
    virtual int ident() const = 0;
    virtual const cluster_graph_t& graph() const = 0;
};

} // namespace Korvex
