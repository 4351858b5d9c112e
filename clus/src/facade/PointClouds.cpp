/*
 * Stores growing point clouds by column and answers nearest-point questions about them. The 3D
 * cloud keeps one column per axis, while the 2D cloud turns each added point into drift and pitch
 * for every wire plane. Searches return an index, which point() turns back into coordinates after
 * checking it. The searches work with squared distances, so radii are squared on the way in and
 * roots are taken where a plain distance is returned.
 */
#include "KorvexClus/PointClouds.h"

#include "facade/ConeSearch.h"

namespace Korvex::PointCloud::Facade {

// Valid indices run from 0 to one below the number of points, so an empty cloud rejects every
// index.
void GrowingCloud::check_index(std::size_t ind) const
{
    if (ind >= get_num_points()) raise<IndexError>("point index %d out of range %d", ind, get_num_points());
}

void Simple3DPointCloud::add(const geo_point_t& point)
{
    // All axes grow together, which lets one index name the same point in each column.
    for (std::size_t axis = 0; axis < point.size(); ++axis)
        points()[axis].push_back(point[axis]);
}

void Simple3DPointCloud::add(const point_type& new_pt)
{
    // The size must be checked first, as the next line reads three elements without a check of its
    // own.
    if (new_pt.size() != 3) raise<ValueError>("points must be 3D");
    add(geo_point_t(new_pt[0], new_pt[1], new_pt[2]));
}

geo_point_t Simple3DPointCloud::point(std::size_t ind) const
{
    check_index(ind);
    return {points()[0][ind], points()[1][ind], points()[2][ind]};
}

std::pair<std::size_t, geo_point_t> Simple3DPointCloud::get_closest_kvpoint(const geo_point_t& p) const
{
    const auto hit = kd().nearest(p);
    // An empty cloud has no nearest point to return, so this raises, unlike the searches below
    // that answer with index -1.
    if (!hit) raise<ValueError>("no points found");
    return {hit->first, point(hit->first)};
}

std::pair<int, double> Simple3DPointCloud::get_closest_point_along_vec(const geo_point_t& p_test1,
                                                                       const geo_vector_t& dir,
                                                                       double test_dis, double dis_step,
                                                                       Degrees angle_cut,
                                                                       double dis_cut) const
{
    const auto found = ConeSearch{p_test1, dir, test_dis, dis_step, angle_cut, dis_cut}.run(*this);
    // Finding nothing in the cone is an ordinary outcome, so callers must test for -1 before using
    // the index.
    if (!found) return {-1, invalid_dist};
    return {found->index, found->from_start};
}

std::ostream& operator<<(std::ostream& os, const Simple3DPointCloud& s3dpc)
{
    os << "Simple3DPointCloud  npts=" << s3dpc.get_num_points();
    for (std::size_t ind = 0; ind < s3dpc.get_num_points(); ++ind)
        os << ' ' << s3dpc.point(ind);
    // The stored columns and the points known to the search are printed with separate counts, so
    // the two can be compared.
    os << " kd:" << s3dpc.kd().npoints();
    for (std::size_t ind = 0; ind < s3dpc.kd().npoints(); ++ind)
        os << ' ' << s3dpc.kd().point3d(ind);
    return os;
}

void Multi2DPointCloud::add(const geo_point_t& p)
{
    // Drift is the same in all planes and only the pitch differs. Adding to every plane at once
    // keeps an index pointing at the same 3D point in each of them.
    for (const int plane : all_planes) {
        points(plane)[0].push_back(p.x());
        points(plane)[1].push_back(m_views[plane].pitch_of(p));
    }
}

Multi2DPointCloud::point_type Multi2DPointCloud::point(int plane, std::size_t ind) const
{
    cloud(plane).check_index(ind);
    return {points(plane)[0][ind], points(plane)[1][ind]};
}

std::pair<int, double> Multi2DPointCloud::get_closest_2d_dis(const geo_point_t& p, int plane,
                                                             double reach) const
{
    // The widened limit only narrows the search; the exact cut is the test below. With reach 5, a
    // squared distance of 25 gives 5 and is kept, while 26 gives about 5.1 and yields -1.
    const auto hit = kd(plane).nearest(m_views[plane].project(p), generous_square(reach));
    if (!hit || std::sqrt(hit->second) > reach) return {-1, invalid_dist};
    return {hit->first, std::sqrt(hit->second)};
}

kd_results_t Multi2DPointCloud::get_closest_2d_index_radius(const geo_point_t& p, double radius,
                                                            int plane) const
{
    // A radius of 3 is passed as 9, and the distances that come back in the results are squared
    // too.
    return kd(plane).radius(radius * radius, m_views[plane].project(p));
}

kd_results_t Multi2DPointCloud::get_closest_2d_index_knn(const geo_point_t& p, int N, int plane) const
{
    return kd(plane).knn(N, m_views[plane].project(p));
}

std::ostream& operator<<(std::ostream& os, const Multi2DPointCloud& m2dpc)
{
    return os << "Multi2DPointCloud  get_num_points " << m2dpc.get_num_points(0) << ' '
              << m2dpc.get_num_points(1) << ' ' << m2dpc.get_num_points(2);
}

} // namespace Korvex::PointCloud::Facade
