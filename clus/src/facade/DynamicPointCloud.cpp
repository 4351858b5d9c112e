#include "KorvexClus/DynamicPointCloud.h"

#include "KorvexClus/Facade_Cluster.h"
#include "facade/Rounding.h"
#include "geometry/HoughVote.h"
#include "geometry/Paths.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr int min_tolerance = 24 * mm;
constexpr int max_tolerance = 130 * mm;

} // namespace

ProbeRay::ProbeRay(const geo_point_t& from, const geo_vector_t& dir_unnormed, double range, double step,
                   Degrees angle)
    : start(from),
      dir(dir_unnormed.norm()),
      count(truncated(range / step) + 1),
      spacing(range / count),
      opening(std::sin(radians(angle)))
{
}

int ProbeRay::tolerance(int k) const
{
    return std::clamp(truncated(k * spacing * opening), min_tolerance, max_tolerance);
}

const Multi2DPointCloud& DynamicPointCloud::pc2d() const
{
    for (std::size_t index = m_pc2d.get_num_points(0); index < get_num_points(); ++index)
        m_pc2d.add(m_pc3d.point(index));
    return m_pc2d;
}

void DynamicPointCloud::add_point(const geo_point_t& point, const Cluster* cluster, const Blob* blob,
                                  const std::array<int, nplanes>& winds)
{
    m_pc3d.add(point);
    m_clusters.push_back(cluster);
    m_blobs.push_back(blob);
    for (const int plane : all_planes)
        m_winds[plane].push_back(winds[plane]);
}

void DynamicPointCloud::add_points(const Cluster* cluster, int flag, double step)
{
    if (flag != 0) {
        for (const geo_point_t& point : filled_in_path(*cluster, step))
            add_point(point, cluster, nullptr, {min_tolerance, min_tolerance, min_tolerance});
        return;
    }
    const Cluster::wire_indices_t& wires = cluster->wire_indices();
    for (int index = 0; index < cluster->npoints(); ++index) {
        add_point(cluster->point3d(index), cluster, cluster->blob_with_point(index),
                  {wires[0].at(index), wires[1].at(index), wires[2].at(index)});
    }
}

void DynamicPointCloud::add_points(const Cluster* cluster, const geo_point_t& p_test,
                                   const geo_vector_t& dir_unmorm, double range, double step, Degrees angle)
{
    const ProbeRay ray(p_test, dir_unmorm, range, step, angle);
    for (int k = 0; k < ray.count; ++k) {
        const int tolerance = ray.tolerance(k);
        add_point(ray.point(k), cluster, nullptr, {tolerance, tolerance, tolerance});
    }
}

std::vector<DynamicPointCloud::point_info_t>
DynamicPointCloud::get_2d_points_info(const geo_point_t& p, double radius, int plane) const
{
    const kd_results_t hits = pc2d().get_closest_2d_index_radius(p, radius, plane);
    std::vector<point_info_t> found;
    found.reserve(hits.size());
    for (const auto& [index, r2] : hits)
        found.emplace_back(std::sqrt(r2), m_clusters[index], index);
    return found;
}

DynamicPointCloud::point_info_t DynamicPointCloud::get_closest_2d_point_info(const geo_point_t& p, int plane,
                                                                             double reach) const
{
    const auto [index, dis] = pc2d().get_closest_2d_dis(p, plane, reach);
    return {dis, index < 0 ? nullptr : m_clusters[index], index};
}

std::pair<double, double> DynamicPointCloud::hough_transform(const geo_point_t& origin, double dis) const
{
    constexpr double full_weight_range = 100 * mm;

    HoughVote vote(HoughParamSpace::theta_phi);
    for (const auto& [index, r2] : m_pc3d.kd().radius(dis * dis, origin)) {
        const Blob* blob = m_blobs[index];
        if (!blob || blob->charge() <= 0) continue;

        const double falloff = std::min(1.0, full_weight_range / std::sqrt(r2));
        vote.add(m_pc3d.point(index) - origin, blob->charge() / blob->npoints() * (falloff * falloff));
    }
    return vote.winner();
}

geo_vector_t DynamicPointCloud::vhough_transform(const geo_point_t& origin, double dis) const
{
    return hough_direction(hough_transform(origin, dis), HoughParamSpace::theta_phi);
}

} // namespace Korvex::PointCloud::Facade
