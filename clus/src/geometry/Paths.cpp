// Shortest paths through a cluster's point graph, and their thinning and filling in.

#include "geometry/Paths.h"

#include "facade/Rounding.h"
#include "geometry/Extremes.h"

#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <numbers>

namespace Korvex::PointCloud::Facade {

namespace {

/// Keeps a point when it is farther than `spacing` from the last one kept. One that is more than
/// `min_fraction` of that away is kept too if it ends the path, or if waiting for the next would leave a long
/// jump.
std::vector<geo_point_t> thinned(const std::vector<geo_point_t>& path, double spacing, double min_fraction)
{
    if (path.empty()) return {};

    // The first point is kept whatever the spacing, so `kept.back()` is valid from here on and a
    // path with points never thins to nothing.
    std::vector<geo_point_t> kept{path.front()};
    for (std::size_t at = 1; at < path.size(); ++at) {
        const double dis = distance(path[at], kept.back());
        // Both distances run straight from the last kept point, not along the path. With a spacing
        // of 10 and a fraction of 0.5, a point 6 away is kept if the next lies 18 away (beyond
        // 17), and dropped if the next lies 12 away.
        const bool last_chance = at + 1 == path.size() || distance(path[at + 1], kept.back()) > 1.7 * spacing;
        if (dis > spacing || (last_chance && dis > min_fraction * spacing)) kept.push_back(path[at]);
    }
    return kept;
}

// Both vectors point into the middle point, so a straight run opens at 180 degrees and a full
// reversal at 0. The ends have only one neighbour and never count as folds.
bool folds_back_at(const std::vector<geo_point_t>& path, std::size_t at)
{
    if (at == 0 || at + 1 == path.size()) return false;
    const double opening = (path[at] - path[at - 1]).angle(path[at] - path[at + 1]);
    return Degrees{180 * opening / std::numbers::pi} < 75_deg;
}

/// Blobs are linked by their wires, so positions that disagree with those can make a path jump to and fro
/// until no memory would hold it once filled in.
void check_length(const std::vector<geo_point_t>& path)
{
    constexpr double max_length = 5000 * units::m;
    double length = 0;
    for (std::size_t at = 1; at < path.size(); ++at)
        length += distance(path[at - 1], path[at]);
    if (length > max_length)
        raise<ValueError>("a path of %.0f m through one cluster is no track", length / units::m);
}

} // namespace

void Cluster::dijkstra_shortest_paths(std::size_t pt_idx, bool use_ctpc) const
{
    check_point_index(pt_idx);
    const MCUGraph& graph = Create_graph(use_ctpc);
    // A negative source index means no run yet. `std::cmp_equal` compares by value across
    // signedness, so -1 matches no point.
    if (std::cmp_equal(pt_idx, m_cache.source_pt_index)) return;

    // Boost makes each vertex its own predecessor before the search, and `cal_shortest_path`
    // relies on that to notice unreached points.
    m_cache.parents.resize(graph.nvertices());
    std::vector<std::int64_t> distances(graph.nvertices());
    boost::dijkstra_shortest_paths(graph, pt_idx,
                                   boost::weight_map(MCUGraph::WeightMap<std::int64_t>())
                                       .predecessor_map(m_cache.parents.data())
                                       .distance_map(distances.data()));
    existing_graph().compact();
    m_cache.source_pt_index = static_cast<int>(pt_idx);
}

// Walks the predecessors back from the destination and prepends each point, so the stored path
// runs from source to destination.
void Cluster::cal_shortest_path(std::size_t dest_kvp_index) const
{
    if (m_cache.source_pt_index < 0)
        raise<ValueError>("cal_shortest_path needs a dijkstra_shortest_paths run first");
    check_point_index(dest_kvp_index);

    m_cache.path_kvps.clear();
    m_cache.path_mcells.clear();
    // Consecutive points in one blob share a single entry, but a blob that the path leaves and
    // enters again is listed again.
    const auto prepend = [&](std::size_t index) {
        m_cache.path_kvps.push_front(index);
        const Blob* blob = blob_with_point(index);
        if (m_cache.path_mcells.empty() || m_cache.path_mcells.front() != blob)
            m_cache.path_mcells.push_front(blob);
    };

    const std::size_t source = m_cache.source_pt_index;
    std::optional<std::size_t> previous;
    // If the destination is the source, the loop is skipped and the path is that one point. With
    // source 3 and an unreached destination 7, the stored path is 3, 7, 7.
    for (std::size_t index = dest_kvp_index; index != source; index = m_cache.parents[index]) {
        prepend(index);
        if (std::exchange(previous, index) == index) break; // an unreached point is its own predecessor
    }
    prepend(source);
}

// Runs the path between the two points farthest apart along the first principal axis. Any path
// already stored, whatever its ends, is left alone and gives false.
bool Cluster::construct_skeleton(bool use_ctpc) const
{
    if (!m_cache.path_kvps.empty()) return false;

    const geo_vector_t axis = get_pca_axis(0).norm();
    const geo_point_t center = get_center();
    const auto [highest, lowest] =
        highest_and_lowest(*this, [&](const geo_point_t& point) { return (point - center).dot(axis); });
    dijkstra_shortest_paths(highest, use_ctpc);
    cal_shortest_path(lowest);
    return true;
}

std::vector<geo_point_t> Cluster::indices_to_points(const std::list<std::size_t>& path_indices) const
{
    std::vector<geo_point_t> path;
    path.reserve(path_indices.size());
    for (const std::size_t index : path_indices)
        path.push_back(point3d(index));
    return path;
}

// The incoming content of `path_points` is replaced; the input is the cluster's stored path.
void Cluster::organize_path_points(std::vector<geo_point_t>& path_points, double low_dis_limit) const
{
    path_points = thinned(indices_to_points(get_path_kvps()), low_dis_limit, 0.5);
}

void Cluster::organize_points_path_vec(std::vector<geo_point_t>& path_points, double low_dis_limit)
{
    const std::vector<geo_point_t> sparse = thinned(path_points, low_dis_limit, 0.75);
    path_points.clear();
    // Folds are judged among the neighbours in `sparse`, so dropping one point does not change the
    // verdict on the next.
    for (std::size_t at = 0; at < sparse.size(); ++at) {
        if (!folds_back_at(sparse, at)) path_points.push_back(sparse[at]);
    }
}

std::vector<geo_point_t> filled_in_path(const Cluster& cluster, double step)
{
    const std::vector<geo_point_t> path = cluster.indices_to_points(cluster.get_path_kvps());
    check_length(path);

    std::vector<geo_point_t> filled;
    for (std::size_t at = 0; at < path.size(); ++at) {
        // The first point is its own predecessor, so its jump is zero and it is added as it
        // stands.
        const geo_point_t& previous = path[at > 0 ? at - 1 : 0];
        const geo_vector_t jump = path[at] - previous;
        if (jump.magnitude() <= step) {
            filled.push_back(path[at]);
            continue;
        }
        // A jump of 25 with a step of 10 gives 3 equal pieces. Counting from 1 skips the previous
        // point, already added, and ends on `path[at]` itself.
        const int count = truncated(jump.magnitude() / step) + 1;
        for (int k = 1; k <= count; ++k)
            filled.push_back(previous + jump * k / count);
    }
    return filled;
}

} // namespace Korvex::PointCloud::Facade
