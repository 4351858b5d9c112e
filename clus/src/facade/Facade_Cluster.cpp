// A cluster's points and the blobs that hold them.

#include "KorvexClus/Facade_Cluster.h"

#include "KorvexClus/Facade_Grouping.h"

namespace Korvex::PointCloud::Facade {

const Tree::Scope Cluster::scope{"3d", {"x", "y", "z"}, 0};
const Tree::Scope Cluster::scope_wire_index{"3d", {"uwire_index", "vwire_index", "wwire_index"}, 0};
// The position in this array is the plane number that sv2d looks up. The three scopes share the
// coordinate names x and y, so only the cloud name tells the planes apart.
const std::array<Tree::Scope, nplanes> Cluster::scope2ds{
    {{"2dp0", {"x", "y"}, 0}, {"2dp1", {"x", "y"}, 0}, {"2dp2", {"x", "y"}, 0}}};

Grouping* Cluster::grouping() const
{
    if (!m_node || !m_node->parent) raise<ValueError>("cluster is not in a grouping");
    return m_node->parent->value.facade<Grouping>();
}

void Cluster::drop_caches()
{
    // The cache holds the 3D view and blob pointers read through it, so it goes together with the
    // node's own views. Keeping either would let later calls mix old and new points.
    m_cache = {};
    m_node->value.drop_views();
}

const Cluster::sv3d_t& Cluster::make_view() const
{
    // The reference returned is to the view that the cache holds, so callers must not keep it
    // across drop_caches.
    m_cache.view = m_node->value.shared_view(scope);
    return *m_cache.view;
}

const Cluster::sv2d_t& Cluster::sv2d(int plane) const
{
    return m_node->value.scoped_view(scope2ds[WireViews::checked_plane(plane)]);
}

const Cluster::wire_indices_t& Cluster::wire_indices() const
{
    return m_node->value.scoped_view<int>(scope_wire_index).kd().points();
}

std::size_t Cluster::nbpoints() const
{
    std::size_t count = 0;
    for (const Blob* blob : children())
        count += blob->nbpoints();
    return count;
}

void Cluster::check_point_index(std::size_t point_index) const
{
    // The comparison is by value whatever the signedness of the two operands, and an index equal
    // to npoints() is already out of range.
    if (std::cmp_less(point_index, npoints())) return;
    raise<IndexError>("point index %d out of range %d", point_index, npoints());
}

const std::vector<Blob*>& Cluster::kd_blobs() const
{
    const sv3d_t::nodes_t& nodes = sv3d().nodes();
    // Only nodes added since the last call are resolved: with 3 blobs cached and 5 nodes, blocks 3
    // and 4 are appended. This keeps entry i the blob of node i, which get_blob_indices relies on.
    for (std::size_t block = m_cache.view_blobs.size(); block < nodes.size(); ++block)
        m_cache.view_blobs.push_back(nodes[block]->value.facade<Blob>());
    return m_cache.view_blobs;
}

std::vector<Blob*> Cluster::blobs_with_points(const kd_results_t& res) const
{
    std::vector<Blob*> blobs;
    blobs.reserve(res.size());
    // One entry is written for each result, in the order of the results, so a blob that holds
    // several of the points appears several times.
    for (const auto& [index, r2] : res)
        blobs.push_back(blob_with_point(index));
    return blobs;
}

// Gives the half-open range of point indices that a blob holds in the 3D view. Blobs of 4 and 3
// points get (0, 4) and (4, 7). A blob that is not in this cluster gets the empty range (0, 0).
Cluster::index_range_t Cluster::get_blob_indices(const Blob* blob) const
{
    auto& ranges = m_cache.map_mcell_indices;
    const auto blob_of = [](const auto& entry) { return entry.first; };
    if (ranges.empty()) {
        int end = 0;
        for (const Blob* holder : kd_blobs()) {
            const int begin = end;
            end += static_cast<int>(sv3d().pcs()[ranges.size()].get().size_major());
            ranges.emplace_back(holder, index_range_t(begin, end));
        }
        // Sorting by pointer serves the binary search below. It must wait until the loop ends,
        // because ranges.size() is the block number there and begin carries on from the block
        // before.
        std::ranges::sort(ranges, {}, blob_of);
    }
    const auto found = std::ranges::lower_bound(ranges, blob, {}, blob_of);
    return found != ranges.end() && found->first == blob ? found->second : index_range_t(0, 0);
}

const Cluster::time_blob_map_t& Cluster::time_blob_map() const
{
    if (m_cache.time_blob_map.empty()) {
        for (const Blob* blob : children())
            m_cache.time_blob_map[blob->slice_index_min()].insert(blob);
    }
    return m_cache.time_blob_map;
}

const Blob* Cluster::get_first_blob() const
{
    // Calling time_blob_map() here also fills the map, so both dereferences below have an entry to
    // land on.
    if (time_blob_map().empty()) raise<ValueError>("empty cluster has no first blob");
    return *time_blob_map().begin()->second.begin();
}

const Blob* Cluster::get_last_blob() const
{
    if (time_blob_map().empty()) raise<ValueError>("empty cluster has no last blob");
    // Last means the highest starting slice, since the map is keyed by slice_index_min; how late a
    // blob ends plays no part.
    return *time_blob_map().rbegin()->second.rbegin();
}

} // namespace Korvex::PointCloud::Facade
