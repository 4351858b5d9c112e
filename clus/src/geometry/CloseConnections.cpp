#include "geometry/CloseConnections.h"

#include "KorvexClus/Facade_Grouping.h"
#include "geometry/TimeSlices.h"

#include <boost/container/static_vector.hpp>

namespace Korvex::PointCloud::Facade {

namespace {

using edges_t = std::vector<MCUGraph::Edge>;

/// The lattice on which one blob was sampled.
class Lattice {
public:
    Lattice(const Blob& blob, const Cluster::wire_indices_t& wires)
        : m_max_wires(wires_of(blob.get_max_wire_type(), wires)),
          m_min_wires(wires_of(blob.get_min_wire_type(), wires)),
          m_max_interval(blob.get_max_wire_interval()),
          m_min_interval(blob.get_min_wire_interval())
    {
    }

    /// Whether two points are at most one lattice step apart in both planes.
    bool neighbours(int a, int b) const
    {
        return std::abs(std::int64_t{m_max_wires[a]} - m_max_wires[b]) <= m_max_interval &&
               std::abs(std::int64_t{m_min_wires[a]} - m_min_wires[b]) <= m_min_interval;
    }

private:
    static std::span<const int> wires_of(int wire_type, const Cluster::wire_indices_t& wires)
    {
        return wires[wire_type == 0 || wire_type == 1 ? wire_type : 2];
    }

    std::span<const int> m_max_wires;
    std::span<const int> m_min_wires;
    int m_max_interval;
    int m_min_interval;
};

/// The five nearest of the points offered; the lower index wins among equals.
class NearestFew {
public:
    using candidate_t = std::pair<double, int>;

    void offer(const candidate_t& candidate)
    {
        if (m_kept.size() == max_num_nodes) {
            if (!(candidate < m_kept.back())) return;
            m_kept.pop_back();
        }
        m_kept.insert(std::ranges::upper_bound(m_kept, candidate), candidate);
    }

    /// All of them when the nearest is very near; otherwise one link is enough.
    std::span<const candidate_t> worth_linking() const
    {
        const bool nearest_only = !m_kept.empty() && m_kept.front().first > 2.5 * mm;
        return {m_kept.data(), nearest_only ? 1 : m_kept.size()};
    }

private:
    static constexpr std::size_t max_num_nodes = 5;
    boost::container::static_vector<candidate_t, max_num_nodes> m_kept;
};

class CloseConnections {
public:
    CloseConnections(const Cluster& cluster, std::uint64_t max_nearby_pairs)
        : m_wires(cluster.wire_indices()),
          m_ticks_per_slice(cluster.grouping()->get_params().nticks_live_slice),
          m_time(cluster)
    {
        check_nearby_pairs(cluster, max_nearby_pairs);
        for (int index = 0; index < cluster.npoints(); ++index)
            m_points.push_back(cluster.point3d(index));
        m_max_links = max_links(m_points.size());
        for (const Blob* blob : cluster.children())
            m_patches.push_back({blob, cluster.get_blob_indices(blob)});

        for (const Patch& patch : m_patches)
            link_within(patch);
        for (std::size_t patch = 0; patch < m_patches.size(); ++patch)
            link_outwards(patch);
    }

    /// An edge between two blobs may come twice, once from each end.
    const edges_t& edges() const { return m_edges; }

private:
    /// A blob with its points.
    struct Patch {
        const Blob* blob;
        Cluster::index_range_t points;

        int slice() const { return blob->slice_index_min(); }
    };

    /// Blobs piled on the same wires in the same slices touch in pairs that grow with the square of their
    /// number, and so does the time to find them, however few points they have.
    void check_nearby_pairs(const Cluster& cluster, std::uint64_t max_nearby_pairs) const
    {
        const std::uint64_t pairs = m_time.nearby_pairs(m_ticks_per_slice);
        if (pairs > max_nearby_pairs)
            raise<ValueError>("a cluster of %d blobs would compare %d pairs of blobs in nearby time slices, "
                              "more than %d",
                              cluster.nchildren(), pairs, max_nearby_pairs);
    }

    /// The blobs that touch one, in ascending time, made anew for each blob so that all pairs are never held
    /// at once.
    const std::vector<const Patch*>& touching(std::size_t patch)
    {
        constexpr int wire_gap = 2;
        m_touching.clear();
        m_time.overlapping_with(patch, m_ticks_per_slice, wire_gap,
                                [&](std::size_t other) { m_touching.push_back(&m_patches[other]); });
        return m_touching;
    }

    void link_within(const Patch& patch)
    {
        const Lattice lattice(*patch.blob, m_wires);
        for (const int from : patch.points) {
            for (const int to : std::views::drop(patch.points, from + 1 - patch.points.front())) {
                if (lattice.neighbours(from, to)) link(from, to, distance(m_points[from], m_points[to]));
            }
        }
    }

    /// Each point chooses among the touching blobs of one slice at a time.
    void link_outwards(std::size_t index)
    {
        const Patch& patch = m_patches[index];
        const std::vector<const Patch*>& near = touching(index);
        const Lattice lattice(*patch.blob, m_wires);
        for (const int from : patch.points) {
            for (auto other = near.begin(); other != near.end();) {
                NearestFew nearest;
                for (const int slice = (*other)->slice(); other != near.end() && (*other)->slice() == slice;
                     ++other) {
                    for (const int to : (*other)->points) {
                        if (lattice.neighbours(from, to))
                            nearest.offer({distance(m_points[from], m_points[to]), to});
                    }
                }
                for (const auto& [length, to] : nearest.worth_linking())
                    link(from, to, length);
            }
        }
    }

    void link(std::uint32_t from, std::uint32_t to, double length)
    {
        // Points on the same wires are all linked, so their edges grow with the square of their number.
        if (m_edges.size() == m_max_links)
            raise<ValueError>(
                "a cluster of %d points would get more than %d close links: check the sampler's "
                "\"tbins\" and \"step\"",
                m_points.size(), m_max_links);
        m_edges.push_back({from, to, static_cast<float>(length)});
    }

    /// The clusters of the samples have at most nine close links a point, so twice that leaves room. Bounding
    /// them by the points bounds the whole event's too. A small cluster may still link all its points, as
    /// when they share one blob's wires.
    static std::size_t max_links(std::size_t npoints)
    {
        constexpr std::size_t max_links_a_point = 20, links_of_any_cluster = 1'000'000;
        return max_links_a_point * npoints + links_of_any_cluster;
    }

    const Cluster::wire_indices_t& m_wires;
    const std::int64_t m_ticks_per_slice;
    const TimeSlices m_time;
    std::vector<geo_point_t> m_points;
    std::vector<Patch> m_patches;
    std::vector<const Patch*> m_touching;
    edges_t m_edges;
    std::size_t m_max_links = 0;
};

} // namespace

void add_close_connections(const Cluster& cluster, MCUGraph& graph, std::uint64_t max_nearby_pairs)
{
    graph.add_edges(CloseConnections(cluster, max_nearby_pairs).edges());
}

} // namespace Korvex::PointCloud::Facade
