#pragma once

#include "KorvexClus/PointClouds.h"

#include <memory>

namespace Korvex::PointCloud::Facade {

/// A row of evenly spaced probe points from a start along a direction, each with a tolerance that opens like
/// a cone but stays between 24 and 130 mm.
struct ProbeRow {
    /// The points lie at less than `range`, no farther apart than `step`; `angle` is the half-opening.
    ProbeRow(const geo_point_t& start, const geo_vector_t& dir_unnormed, double range, double step,
             Degrees angle);

    geo_point_t point(int k) const { return start + dir * (k * spacing); }
    int tolerance(int k) const;

    geo_point_t start;
    geo_vector_t dir; ///< unit, or zero
    int count;
    double spacing;
    double opening; ///< the sine of the half-opening
};

/// Points gathered from several clusters, each of which remembers where it came from.
///
/// It answers which cluster a wire plane sees near a point. The clusters and blobs must outlive its use.
class DynamicPointCloud {
public:
    /// The distance of a point, its cluster and its index here.
    using point_info_t = std::tuple<double, const Cluster*, std::size_t>;

    explicit DynamicPointCloud(const WireViews& views) : m_pc2d(views) {}
    DynamicPointCloud(double angle_u, double angle_v, double angle_w) : m_pc2d(angle_u, angle_v, angle_w) {}

    /// With `flag` 0, adds the cluster's own points. Otherwise adds its stored path, filled in to `step`.
    void add_points(const Cluster* cluster, int flag, double step);

    /// Adds points along a ray, each with a tolerance that opens like a cone of half-angle `angle`.
    void add_points(const Cluster* cluster, const geo_point_t& p_test, const geo_vector_t& dir_unmorm,
                    double range, double step, Degrees angle);

    /// Makes room for `npoints` points, so that a cloud whose size is known grows without spare room.
    void reserve(std::size_t npoints);

    std::size_t get_num_points() const { return m_clusters.size(); }
    geo_point_t point3d(std::size_t ind) const { return m_pc3d.point(ind); }
    Multi2DPointCloud::point_type point2d(int plane, std::size_t ind) const
    {
        return pc2d().point(plane, ind);
    }

    /// The tolerance of a path or ray point; for a cluster's own point, its wire.
    int dist_cut(int plane, std::size_t ind) const
    {
        return m_winds[WireViews::checked_plane(plane)].at(ind);
    }

    /// The points that a plane sees nearer than `radius` to `p`, unsorted.
    std::vector<point_info_t> get_2d_points_info(const geo_point_t& p, double radius, int plane) const;

    /// The point that a plane sees nearest to `p`; (1e9, null, the largest index) when there is none within
    /// `reach`.
    point_info_t get_closest_2d_point_info(const geo_point_t& p, int plane,
                                           double reach = invalid_dist) const;

    /// The direction in which most charge within `dis` lies, as (theta, phi). Far points count less, and
    /// points without a blob or without charge not at all.
    std::pair<double, double> hough_transform(const geo_point_t& origin, double dis) const;
    geo_vector_t vhough_transform(const geo_point_t& origin, double dis) const;

private:
    /// The projections, which catch up with the points when they are asked for.
    const Multi2DPointCloud& pc2d() const;

    void add_point(const geo_point_t& point, const Cluster* cluster, const Blob* blob,
                   const std::array<int, nplanes>& winds);

    class Voters;
    const Voters& voters() const;

    mutable Multi2DPointCloud m_pc2d;
    Simple3DPointCloud m_pc3d;
    std::array<std::vector<int>, nplanes> m_winds;
    std::vector<const Cluster*> m_clusters;
    std::vector<double> m_charge_shares; ///< of the blob's charge, for each of its points
    mutable std::shared_ptr<const Voters> m_voters;
};

} // namespace Korvex::PointCloud::Facade
