#include "steps/separate/TrackEnds.h"

#include "steps/common/Shape.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// The axis along which to look for a cosmic ray, pointing down. In a broad cluster whose main axis follows
/// the beam and whose second one is near the vertical, it is the second.
geo_vector_t search_axis(const Cluster& cluster)
{
    const bool second = broader_than(0.08, cluster) &&
                        alignment(cluster.get_pca_axis(0), beam_dir) > radians(75_deg) &&
                        alignment(cluster.get_pca_axis(1), vertical_dir) > radians(60_deg);
    const geo_vector_t axis = cluster.get_pca_axis(second ? 1 : 0).norm();
    return axis.y() > 0 ? -axis : axis;
}

bool is_dense_at(const Cluster& cluster, const geo_point_t& point)
{
    const int near = cluster.nnearby(point, 150 * mm);
    return near > 100 || (near > 75 && cluster.nnearby(point, 300 * mm) > 160);
}

/// The first and the last of the dense candidates along an axis; the first candidate twice if none is dense.
point_pair_t outermost_candidates(const Cluster& cluster, const std::vector<geo_point_t>& candidates,
                                  const geo_vector_t& axis)
{
    const geo_point_t& fallback = candidates.at(0);
    std::vector<geo_point_t> dense = candidates;
    std::erase_if(dense, [&](const geo_point_t& point) { return !is_dense_at(cluster, point); });
    if (dense.empty()) return {fallback, fallback};

    const auto along = [&](const geo_point_t& point) { return (point - cluster.get_center()).dot(axis); };
    return {std::ranges::min(dense, {}, along), std::ranges::max(dense, {}, along)};
}

/// Where to start, and where to try again. The start is the upper end, unless the track at the lower one
/// follows the axis better or is less flat; having swapped for both reasons of flatness, it stays at the
/// upper end for good.
point_pair_t choose_starts(const Cluster& cluster, const std::vector<geo_point_t>& candidates)
{
    const geo_vector_t axis = search_axis(cluster);
    const auto [upper, lower] = outermost_candidates(cluster, candidates, axis);
    const geo_vector_t upper_dir = cluster.vhough_transform(upper, 150 * mm);
    const geo_vector_t lower_dir = cluster.vhough_transform(lower, 150 * mm);
    const double upper_fit = alignment(upper_dir, axis);
    const double lower_fit = alignment(lower_dir, axis);

    const bool upper_is_as_good = upper_fit > radians(80_deg) && upper_fit + radians(2.5_deg) > lower_fit;
    if (lower_fit > upper_fit && !upper_is_as_good) return {lower, upper};

    const double upper_tilt = tilt(upper_dir);
    const double lower_tilt = tilt(lower_dir);
    const bool flat_and_askew =
        lower_tilt > upper_tilt && degrees(upper_tilt) < 10_deg && degrees(upper_fit) < 80_deg;
    const bool quite_flat =
        upper_tilt < radians(1_deg) && lower_tilt > radians(3_deg) && degrees(lower_fit) > 70_deg;
    if (flat_and_askew && quite_flat) return {upper, upper};
    if (flat_and_askew || quite_flat) return {lower, upper};
    return {upper, lower};
}

/// Backs up to the very end of the track at a point, and then follows it all the way.
point_pair_t walk_from(const Cluster& cluster, const geo_point_t& point)
{
    geo_vector_t dir = cluster.vhough_transform(point, 1000 * mm);
    const geo_vector_t local = cluster.vhough_transform(point, 300 * mm);
    if (dir.angle(local) > radians(20_deg)) {
        const bool flat = std::min(tilt(dir), tilt(local)) < radians(5_deg);
        dir = flat ? cluster.vhough_transform(point, 2000 * mm) : local;
    }
    dir = dir.norm();

    const geo_point_t start = cluster.get_furthest_kvpoint(point, -dir, 10 * mm, 0);
    return {start, cluster.get_furthest_kvpoint(start, dir, 50 * mm, 12)};
}

TrackEnds settle_ends(const Cluster& cluster, const point_pair_t& walked)
{
    const auto [start, end] = walked;
    TrackEnds ends{start, end, cluster.get_closest_point_index(start), cluster.get_closest_point_index(end)};
    if (tilt(end - start) < radians(2.5_deg)) {
        cluster.adjust_kvpoints_parallel(ends.start_index, ends.end_index);
        ends.start = cluster.point3d(ends.start_index);
        ends.end = cluster.point3d(ends.end_index);
    }
    return ends;
}

} // namespace

TrackEnds find_track_ends(const Cluster& cluster, const std::vector<geo_point_t>& candidates, double length)
{
    const auto [first_try, second_try] = choose_starts(cluster, candidates);
    const TrackEnds ends = settle_ends(cluster, walk_from(cluster, first_try));
    if (!(distance(ends.start, ends.end) < length / 3)) return ends;

    point_pair_t walked = walk_from(cluster, second_try);
    if (ray_length(walked) < length / 3) walked = walk_from(cluster, walked.second);
    return settle_ends(cluster, walked);
}

} // namespace Korvex::PointCloud::Facade
