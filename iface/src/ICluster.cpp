/*
 * Builds the cluster graph: a vertex's number is its place in order of insertion, and an edge can
 * join only vertices already added.
 */
#include "KorvexIface/ICluster.h"

#include "KorvexUtil/Exceptions.h"

namespace Korvex {

cluster_graph_t::vertex_t cluster_graph_t::add_vertex(cluster_node_t node)
{
    m_vertices.push_back(std::move(node));
    return m_vertices.size() - 1;
}

void cluster_graph_t::add_edge(vertex_t a, vertex_t b)
{
    if (a >= m_vertices.size() || b >= m_vertices.size())
        raise<IndexError>("edge from %d to %d in a graph of %d vertices", a, b, m_vertices.size());
    m_edges.emplace_back(a, b);
}

} // namespace Korvex
