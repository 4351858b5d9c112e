// A cluster's point graph: close connections first, and then bridges between what they leave apart.

#include "KorvexClus/Facade_Grouping.h"

#include "geometry/Bridging.h"
#include "geometry/CloseConnections.h"

#include <iostream>
#include <sstream>

namespace Korvex::PointCloud::Facade {

namespace {

/// Builds the cached graph. A graph that a failure leaves half made is let go, so that a later call cannot
/// take it for the whole.
template <typename Build>
void build_whole(std::optional<MCUGraph>& graph, Build build)
{
    try {
        build();
    } catch (...) {
        graph.reset();
        throw;
    }
}

} // namespace

// Bridging goes through here, so it raises unless Establish_close_connected_graph or an earlier
// build has filled the cache.
MCUGraph& Cluster::existing_graph() const
{
    if (!m_cache.graph) raise<ValueError>("cluster has no point graph yet");
    return *m_cache.graph;
}

// The cache holds one graph whatever `use_ctpc` was, so the flag counts only for the call that
// builds it; later calls get the same graph back.
const MCUGraph& Cluster::Create_graph(bool use_ctpc) const
{
    if (m_cache.graph) return *m_cache.graph;

    build_whole(m_cache.graph, [&] {
        Establish_close_connected_graph();
        // The tested bridges must come first: the second pass has no line tests, so it joins the
        // components still apart, including those whose links were refused here.
        if (use_ctpc) Connect_graph(true);
        Connect_graph();
    });
    m_cache.graph->compact();
    return *m_cache.graph;
}

const MCUGraph& Cluster::close_graph() const
{
    if (!m_cache.close_graph) {
        // Built in a local variable and moved into the cache only when finished, so a failure in
        // add_close_connections leaves nothing cached.
        MCUGraph graph(npoints());
        add_close_connections(*this, graph);
        graph.compact();
        m_cache.close_graph = std::move(graph);
    }
    return *m_cache.close_graph;
}

void Cluster::Establish_close_connected_graph() const
{
    // This copies the close graph, so the bridges added later go into the copy and close_graph()
    // stays free of them. A graph that already exists is left as it is.
    if (!m_cache.graph) m_cache.graph = close_graph();
}

void Cluster::Connect_graph(bool use_ctpc) const
{
    // Without `use_ctpc` the test and its helpers stay empty, which refuses nothing. The reach and
    // the refusals only spare searches for links that `refuses` would turn down anyway, so they
    // must describe that same test.
    const line_test_t refuses = use_ctpc ? unsupported_line_test(*grouping()) : line_test_t{};
    const refusal_reach_t reach = use_ctpc ? unsupported_line_reach(*grouping()) : refusal_reach_t{};
    const LineRefusals refusals = use_ctpc ? unsupported_line_refusals(*grouping()) : LineRefusals{};
    bridge_components(*this,
                      {.refuses_closest = refuses,
                       .refuses_directional = refuses,
                       .long_link_factor = 1.1,
                       .closest_refused_from = reach,
                       .closest_refused_between = refusals.between,
                       .closest_refused_toward = refusals.toward},
                      existing_graph());
}

void Cluster::Connect_graph() const
{
    // With no line test every link is allowed, but a long directional one is handicapped: 100 mm
    // counts as 120 mm, so a closest link of 110 mm beats it.
    bridge_components(*this, {.always_probe_large = false, .long_link_factor = 1.2}, existing_graph());
}

void Cluster::Connect_graph_overclustering_protection(bool use_ctpc) const
{
    std::cout << "Test: face " << grouping()->get_params().face << '\n' << std::flush;

    BridgingRules rules = use_ctpc ? orientation_aware_rules(*this) : BridgingRules{};
    // Set after the rules are chosen, so 1.1 replaces whatever factor orientation_aware_rules
    // gave.
    rules.long_link_factor = 1.1;
    bridge_components(*this, rules, existing_graph());
}

std::vector<int> Cluster::examine_graph(bool use_ctpc) const
{
    // Any cached graph is dropped, since its bridges would already join what is to be examined.
    // The graph built here stays in the cache, so a later Create_graph returns this one.
    m_cache.graph.reset();
    build_whole(m_cache.graph, [&] {
        Establish_close_connected_graph();
        Connect_graph_overclustering_protection(use_ctpc);
    });

    const std::vector<int> labels = m_cache.graph->component_labels();
    std::cout << "Test: num components " << count_components(labels) << '\n' << std::flush;
    // An empty result means that the graph hangs together or has no points; otherwise there is one
    // label for each blob.
    return count_components(labels) < 2 ? std::vector<int>{} : components_of_blobs(*this, labels);
}

std::string Cluster::dump_graph() const
{
    // Only reports what is cached and never builds a graph.
    if (!m_cache.graph) return "empty graph";

    const MCUGraph& graph = *m_cache.graph;
    std::ostringstream text;
    text << "MCUGraph:\nVertices: " << num_vertices(graph) << "\nEdges: " << num_edges(graph) << '\n';
    text << "Vertex Properties:\n";
    for (std::size_t vertex = 0; vertex < num_vertices(graph); ++vertex)
        text << "Vertex " << vertex << ": Index = " << graph[vertex].index << point3d(graph[vertex].index)
             << '\n';
    text << "Edge Properties:\n";
    for (const MCUGraph::Edge& edge : graph.edge_list()) {
        text << "Edge (" << edge.source << ',' << edge.target << ") [ " << point3d(edge.source) << ", "
             << point3d(edge.target) << " ]: Distance = " << edge.weight << '\n';
    }
    return text.str();
}

} // namespace Korvex::PointCloud::Facade
