// The points that span a cluster: its extremes and its convex hull.

#include "KorvexClus/Facade_Cluster.h"

#include "KVPQuickhull/QuickHull.h"
#include "geometry/Extremes.h"

namespace Korvex::PointCloud::Facade {

point_pair_t Cluster::get_highest_lowest_points(std::size_t axis) const
{
    // The axis is unsigned, so a negative argument wraps to a huge value and is caught here too.
    if (axis >= geo_point_t::size()) raise<IndexError>("axis %d < 0 || axis >= 3", axis);
    // A cluster without points gives two default points, and nothing is cached for it.
    if (npoints() == 0) return {};

    std::optional<point_pair_t>& extremes = m_cache.extremes[axis];
    if (!extremes) {
        const auto [highest, lowest] =
            highest_and_lowest(*this, [axis](const geo_point_t& p) { return p[axis]; });
        extremes.emplace(point3d(highest), point3d(lowest));
    }
    return *extremes;
}

point_pair_t Cluster::get_earliest_latest_points() const
{
    // The highest x comes first in the pair, and that is the latest point, so the two are swapped
    // to put the earliest first.
    const auto [latest, earliest] = get_highest_lowest_points(0);
    return {earliest, latest};
}

point_pair_t Cluster::get_two_extreme_points() const
{
    point_pair_t ends{point3d(0), point3d(0)}; // fails without points, unlike the axis extremes

    const auto [top, bottom] = get_highest_lowest_points(1);
    const auto [latest, earliest] = get_highest_lowest_points(0);
    const auto [front, back] = get_highest_lowest_points(2);
    const std::array candidates{top, bottom, latest, earliest, front, back};

    // Starting below zero lets the first pair win even at distance 0, as when all the points
    // coincide. Among equals the earlier pair stays: of 100, 250 and 250 mm, the second is kept.
    double longest = -1;
    for (std::size_t a = 0; a < candidates.size(); ++a) {
        for (std::size_t b = a + 1; b < candidates.size(); ++b) {
            if (distance(candidates[a], candidates[b]) <= longest) continue;
            longest = distance(candidates[a], candidates[b]);
            ends = {candidates[a], candidates[b]};
        }
    }
    // Averaging comes after the choice, so it moves the two ends but has no say in which pair is
    // longest.
    return {calc_ave_pos(ends.first, 50 * mm), calc_ave_pos(ends.second, 50 * mm)};
}

const std::vector<geo_point_t>& Cluster::get_hull() const
{
    if (m_cache.hull_points) return *m_cache.hull_points;

    // Single precision serves only to find which points are on the hull. They are pushed in index
    // order, so a position here is also the point's index in the cluster.
    std::vector<quickhull::Vector3<float>> single_precision;
    single_precision.reserve(npoints());
    for (int index = 0; index < npoints(); ++index) {
        const geo_point_t p = point3d(index);
        single_precision.push_back(
            {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
    }
    quickhull::QuickHull<float> finder;
    // The `true` asks for indices into the points given rather than into a vertex list of the
    // hull's own; the lookup below depends on it.
    const auto hull =
        finder.getConvexHull(single_precision, false, true, quickhull::QuickHull<float>::Epsilon);
    // The buffer holds three indices for each triangle, so a corner shared by several triangles
    // recurs. Triangles 0 1 2 and 0 2 3 give the set 0, 1, 2, 3, in ascending order.
    const std::set<std::size_t> vertices(hull.getIndexBuffer().begin(), hull.getIndexBuffer().end());
    return m_cache.hull_points.emplace(indices_to_points({vertices.begin(), vertices.end()}));
}

const std::vector<point_blob_t>& Cluster::strategic_points() const
{
    std::vector<point_blob_t>& chosen = m_cache.strategic_points;
    if (!chosen.empty()) return chosen;

    const auto choose = [&](const geo_point_t& point) {
        const point_blob_t candidate{point, blob_with_point(get_closest_point_index(point))};
        // A point that is both an axis extreme and a hull corner is kept once, at its first place,
        // so the extremes lead the list and the hull adds only what is new.
        if (std::ranges::find(chosen, candidate) == chosen.end()) chosen.push_back(candidate);
    };
    for (const auto& [first, second] :
         {get_highest_lowest_points(), get_front_back_points(), get_earliest_latest_points()}) {
        choose(first);
        choose(second);
    }
    std::ranges::for_each(get_hull(), choose);
    return chosen;
}

} // namespace Korvex::PointCloud::Facade
