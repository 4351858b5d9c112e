#pragma once

#include "KorvexClus/ClusteringSteps.h"

namespace Korvex::PointCloud::Facade {

/// Added to the span of a gap, so that it has a direction even when its ends coincide.
inline constexpr geo_vector_t never_zero{1e-9, 1e-9, 1e-9};

/// The space between two clusters, from a point of the first to a point of the second.
struct Gap {
    geo_point_t from;
    geo_point_t to;

    geo_vector_t span() const { return to - from; }
    double width() const { return distance(from, to); }

    /// The same gap between the centres of the charge within `radius` of its ends.
    Gap smoothed(const Cluster& first, const Cluster& second, double radius) const
    {
        return {first.calc_ave_pos(from, radius), second.calc_ave_pos(to, radius)};
    }
};

/// A gap with the direction in which each cluster leads away from it.
struct Crossing {
    geo_vector_t span;
    geo_vector_t dir1;
    geo_vector_t dir2;

    /// Takes each cluster's direction from its points within a radius of the gap's end.
    static Crossing of(const Gap& gap, const Cluster& first, const Cluster& second, double radius)
    {
        return {gap.span(), first.vhough_transform(gap.from, radius),
                second.vhough_transform(gap.to, radius)};
    }

    // All three bends are 0 for one straight track: from the first cluster into the gap, from the gap into
    // the second, and from the first to the second.
    double entry_bend() const { return bend(dir1, span); }
    double exit_bend() const { return dir2.angle(span); }
    double total_bend() const { return bend(dir1, dir2); }

    /// Whether at least `planes` planes see the entry, or the exit, straight within `limit`.
    bool entry_looks_straight(const WireViews& views, Degrees limit, int planes) const
    {
        return views.opposite(dir1, span, limit, planes);
    }
    bool exit_looks_straight(const WireViews& views, Degrees limit, int planes) const
    {
        return views.parallel(dir2, span, limit, planes);
    }
    bool looks_straight(const WireViews& views, Degrees limit, int planes) const
    {
        return entry_looks_straight(views, limit, planes) && exit_looks_straight(views, limit, planes);
    }
};

/// The narrowest gap that `Find_Closest_Points` finds, unless it is `limit` or wider.
std::optional<Gap> gap_narrower_than(double limit, const Cluster& first, const Cluster& second,
                                     double length_1, double length_2);

/// The distance of `sampled.get_closest_points(other)`, or 1e9 where that is clearly beyond `reach`.
inline double sampled_distance(const Cluster& sampled, const Cluster& other, double reach)
{
    if (sampled.clearly_farther_than(reach, other)) return invalid_dist;
    return std::get<double>(sampled.get_closest_points(other));
}

/// The gap reached from a point of the first cluster by hopping to the nearest point of the other cluster and
/// back, until the same two blobs come up twice.
Gap settle_gap(const point_blob_t& seed, const Cluster& first, const Cluster& second,
               bool flag_print = false);

/// Whether `other` runs along the line that leaves `origin` against `inward`, for more than 25 mm.
/// Probes are laid every 20 mm, from 100 mm short of `gap_width` to `overshoot` beyond it.
bool runs_along_extension(const Cluster& other, const geo_point_t& origin, const geo_vector_t& inward,
                          double gap_width, double overshoot);

} // namespace Korvex::PointCloud::Facade
