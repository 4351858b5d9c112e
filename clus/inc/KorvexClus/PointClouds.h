#pragma once

#include "KorvexClus/Facade_Util.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

/// Scratch point clouds that the steps fill for their own searches. Points are only ever added.
namespace Korvex::PointCloud::Facade {

/// The index of a point in one set, the index of a point in another, and their distance.
using closest_pair_t = std::tuple<int, int, double>;

/// Columns of coordinates, and a k-d tree over them that catches up with them when it is asked for.
/// A value changed in place is seen by the tree only once it is rebuilt.
class GrowingCloud {
public:
    using point_type = std::vector<double>;
    using points_type = std::vector<std::vector<double>>;
    using nfkd_t = NFKDVec::ColumnsView;

    explicit GrowingCloud(std::size_t dimension) : m_points(dimension), m_kd(dimension) {}

    const points_type& points() const { return m_points; }
    points_type& points() { return m_points; }
    std::size_t get_num_points() const { return m_points[0].size(); }

    /// With `rebuild`, the tree is made anew from the columns.
    const nfkd_t& kd(bool rebuild = false) const
    {
        // The columns may have moved with the cloud, or grown, since the last search.
        m_kd.follow(m_points, rebuild || m_kd.npoints() > get_num_points());
        return m_kd;
    }

    /// Raises `IndexError` unless there is a point of that index.
    void check_index(std::size_t ind) const;

private:
    points_type m_points;
    mutable nfkd_t m_kd;
};

/// A searchable list of points in space.
class Simple3DPointCloud : public GrowingCloud {
public:
    Simple3DPointCloud() : GrowingCloud(3) {}

    void add(const geo_point_t& point);
    void add(const point_type& new_pt);
    geo_point_t point(std::size_t ind) const;

    /// The `N` nearest points, with squared distances.
    kd_results_t get_closest_index(const geo_point_t& p, std::size_t N) const { return kd().knn(N, p); }

    /// The nearest point; raises `ValueError` when there is none.
    std::pair<std::size_t, geo_point_t> get_closest_kvpoint(const geo_point_t& p) const;

    /// The point met in a cone along `dir`, with its distance from the start; (-1, 1e9) when there is none.
    std::pair<int, double> get_closest_point_along_vec(const geo_point_t& p_test1, const geo_vector_t& dir,
                                                       double test_dis, double dis_step, Degrees angle_cut,
                                                       double dis_cut) const;

    template <typename PCType>
    closest_pair_t get_closest_points(const PCType& two) const;
};

std::ostream& operator<<(std::ostream& os, const Simple3DPointCloud& s3dpc);

/// Points as each of the three wire planes sees them. Queries take a point in space and project it first.
class Multi2DPointCloud {
public:
    using point_type = GrowingCloud::point_type;
    using points_type = GrowingCloud::points_type;

    explicit Multi2DPointCloud(const WireViews& views) : m_views(views) {}
    Multi2DPointCloud(double angle_u, double angle_v, double angle_w) : m_views(angle_u, angle_v, angle_w) {}

    void add(const geo_point_t& p);

    const points_type& points(int plane) const { return cloud(plane).points(); }
    points_type& points(int plane) { return m_clouds[WireViews::checked_plane(plane)].points(); }
    point_type point(int plane, std::size_t ind) const;
    std::size_t get_num_points(int plane) const { return cloud(plane).get_num_points(); }
    const GrowingCloud::nfkd_t& kd(int plane, bool rebuild = false) const { return cloud(plane).kd(rebuild); }

    /// The nearest point and its distance; (-1, 1e9) when there is none within `reach`.
    std::pair<int, double> get_closest_2d_dis(const geo_point_t& p, int plane,
                                              double reach = invalid_dist) const;

    /// These two give squared distances.
    kd_results_t get_closest_2d_index_radius(const geo_point_t& p, double radius, int plane) const;
    kd_results_t get_closest_2d_index_knn(const geo_point_t& p, int N, int plane) const;

private:
    const GrowingCloud& cloud(int plane) const { return m_clouds[WireViews::checked_plane(plane)]; }

    WireViews m_views;
    std::array<GrowingCloud, nplanes> m_clouds{GrowingCloud(2), GrowingCloud(2), GrowingCloud(2)};
};

std::ostream& operator<<(std::ostream& os, const Multi2DPointCloud& m2dpc);

/// Every how many points a search for the closest pair takes a sample: about twenty samples in all.
inline std::size_t sampling_stride(std::size_t npoints)
{
    return std::max<std::size_t>(npoints / 20, 1);
}

/// A close pair of points of two sets; (0, 0, 1e9) when either is empty.
///
/// From each of a sample of `one`'s points, it hops to the nearest point of `two` and back, five times at
/// most.
template <typename PCType1, typename PCType2>
closest_pair_t get_closest_points(const PCType1& one, const PCType2& two)
{
    const std::size_t max_hops = std::min<std::size_t>(5, two.kd().npoints());
    const std::size_t npoints = one.get_num_points();

    // The hops from a point go the same way whichever sample they began at, and the walks of most samples
    // meet after a hop. A walk that reaches a point from which as many hops were taken already would only
    // find again what they found, which cannot be nearer than the best pair by then.
    std::vector<std::pair<std::size_t, std::size_t>> hops_left_from; ///< the most hops taken from a point
    const auto hops_taken = [&](std::size_t from) -> std::size_t& {
        const auto known =
            std::ranges::find(hops_left_from, from, &std::pair<std::size_t, std::size_t>::first);
        return known != hops_left_from.end() ? known->second : hops_left_from.emplace_back(from, 0).second;
    };

    closest_pair_t best{0, 0, invalid_dist};
    for (std::size_t sample = 0; sample < npoints; sample += sampling_stride(npoints)) {
        std::size_t from = sample;
        for (std::size_t hop = 0; hop < max_hops; ++hop) {
            std::size_t& taken = hops_taken(from);
            if (taken >= max_hops - hop) break;
            taken = max_hops - hop;

            const auto [index2, p2] = two.get_closest_kvpoint(one.point(from));
            const auto [index1, p1] = one.get_closest_kvpoint(p2);
            const double dis = distance(p1, p2);
            if (dis < std::get<double>(best)) best = {index1, index2, dis};
            if (std::exchange(from, index1) == index1) { // every further hop would repeat this one
                hops_taken(index1) = max_hops;
                break;
            }
        }
    }
    return best;
}

template <typename PCType>
closest_pair_t Simple3DPointCloud::get_closest_points(const PCType& two) const
{
    return Facade::get_closest_points(*this, two);
}

} // namespace Korvex::PointCloud::Facade
