#include "geometry/Bridging.h"

#include "geometry/SpanningForest.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// A connected component as a cloud of its own.
struct Piece {
    Simple3DPointCloud cloud;
    std::vector<std::size_t> global_indices;

    std::size_t size() const { return global_indices.size(); }
};

class Bridging {
public:
    Bridging(const Cluster& cluster, const BridgingRules& rules, std::vector<ComponentInfo> components)
        : m_cluster(cluster), m_rules(rules), m_pieces(components.size())
    {
        for (ComponentInfo& component : components) {
            Piece& piece = m_pieces[component.component_id];
            piece.global_indices = std::move(component.vertex_indices);
            for (const std::size_t vertex : piece.global_indices)
                piece.cloud.add(cluster.point3d(vertex));
        }
        for_each_pair([&](std::size_t j, std::size_t k) { find_links(j, k); });
    }

    void add_bridges(MCUGraph& graph) const
    {
        const LinkTable plain =
            spanning_forest([&](std::size_t j, std::size_t k) { return m_closest(j, k); });
        const LinkTable directional = spanning_forest([&](std::size_t j, std::size_t k) {
            return std::ranges::min(m_forward(j, k), m_backward(j, k), {}, &Link::length);
        });

        for_each_pair([&](std::size_t j, std::size_t k) {
            std::vector<MCUGraph::Edge> added;
            const auto add = [&](const Link& link, double long_link_factor) {
                if (!link.valid()) return;
                const MCUGraph::Edge edge = edge_of(j, k, link, long_link_factor);
                if (std::ranges::find(added, edge) != added.end()) return;
                added.push_back(edge);
                graph.add_new_edge(edge.source, edge.target, edge.weight);
            };
            add(m_closest(j, k).length < 30 * mm ? m_closest(j, k) : plain(j, k), 1);
            if (directional(j, k).valid()) {
                add(m_forward(j, k), m_rules.long_link_factor);
                add(m_backward(j, k), m_rules.long_link_factor);
            }
        });
    }

private:
    template <typename Action>
    void for_each_pair(Action action) const
    {
        for (std::size_t j = 0; j < m_pieces.size(); ++j) {
            for (std::size_t k = j + 1; k < m_pieces.size(); ++k)
                action(j, k);
        }
    }

    void find_links(std::size_t j, std::size_t k)
    {
        const Piece& one = m_pieces[j];
        const Piece& two = m_pieces[k];
        const auto test = [&](Link& link, const line_test_t& refuses) {
            if (link.valid() && refuses && refuses(one.cloud.point(link.first), two.cloud.point(link.second)))
                link = {};
        };

        const auto [a, b, length] = one.cloud.get_closest_points(two.cloud);
        m_closest(j, k) = {a, b, length};
        const bool probed = worth_probing(one.size(), two.size());
        if (probed || m_rules.test_unprobed) test(m_closest(j, k), m_rules.refuses_closest);
        if (!probed) return;

        if (const auto [hit, dis] = probe(one, a, two); hit >= 0) m_forward(j, k) = {a, hit, dis};
        if (const auto [hit, dis] = probe(two, b, one); hit >= 0) m_backward(j, k) = {hit, b, dis};
        test(m_forward(j, k), m_rules.refuses_directional);
        test(m_backward(j, k), m_rules.refuses_directional);
    }

    /// Only large pieces have a direction.
    bool worth_probing(std::size_t n1, std::size_t n2) const
    {
        return (m_pieces.size() < 100 && n1 > 100 && n2 > 100 && n1 + n2 > 400) ||
               (m_rules.always_probe_large && n1 > 500 && n2 > 500);
    }

    /// Looks for `target` straight ahead of a point of `source`.
    std::pair<int, double> probe(const Piece& source, int from, const Piece& target) const
    {
        const geo_point_t start = source.cloud.point(from);
        const geo_vector_t outward = -m_cluster.vhough_transform(
            start, 300 * mm, Cluster::HoughParamSpace::theta_phi, &source.cloud, source.global_indices);
        return target.cloud.get_closest_point_along_vec(start, outward, 800 * mm, 50 * mm, 7.5_deg, 30 * mm);
    }

    /// The closest links of the pairs that span the pieces at the least length of their `candidate` links.
    /// So a pair whose closest link was refused counts as not chosen, whichever link won it its place.
    template <typename Candidate>
    LinkTable spanning_forest(Candidate candidate) const
    {
        FlatGraph<double> candidates(m_pieces.size());
        for_each_pair([&](std::size_t j, std::size_t k) {
            if (const Link link = candidate(j, k); link.valid()) candidates.add_new_edge(j, k, link.length);
        });
        LinkTable chosen(m_pieces.size());
        process_mst_deterministically(candidates, m_closest, chosen);
        return chosen;
    }

    MCUGraph::Edge edge_of(std::size_t j, std::size_t k, const Link& link, double long_link_factor) const
    {
        return {static_cast<std::uint32_t>(m_pieces[j].global_indices[link.first]),
                static_cast<std::uint32_t>(m_pieces[k].global_indices[link.second]),
                static_cast<float>(link.length > 50 * mm ? link.length * long_link_factor : link.length)};
    }

    const Cluster& m_cluster;
    const BridgingRules& m_rules;
    std::vector<Piece> m_pieces;
    LinkTable m_closest{m_pieces.size()};
    LinkTable m_forward{m_pieces.size()};  ///< found by the first of a pair along its direction
    LinkTable m_backward{m_pieces.size()}; ///< found by the second
};

} // namespace

void bridge_components(const Cluster& cluster, const BridgingRules& rules, MCUGraph& graph)
{
    // Every pair of pieces takes memory, some 4 GB at this limit. Real clusters stay far below it.
    constexpr int max_pieces = 8000;
    const std::vector<int> labels = graph.component_labels();
    const int npieces = count_components(labels);
    if (npieces > max_pieces)
        raise<ValueError>("a cluster falls into %d pieces, more than %d", npieces, max_pieces);
    if (npieces > 1) Bridging(cluster, rules, components_of(labels)).add_bridges(graph);
}

std::vector<int> components_of_blobs(const Cluster& cluster, const std::vector<int>& point_labels)
{
    std::vector<int> blob_labels;
    for (const Blob* blob : cluster.children()) {
        const Cluster::index_range_t points = cluster.get_blob_indices(blob);
        blob_labels.push_back(points.empty() ? -1 : point_labels[points.back()]);
    }
    return blob_labels;
}

} // namespace Korvex::PointCloud::Facade
