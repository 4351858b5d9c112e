/*
 * Judges how directions line up as the wire views see them: whether one runs close to the drift in
 * some view, or whether two are parallel or opposite in at least a given number of views. The free
 * function builds the views from the plane angles and picks between the last two tests.
 */
#include "KorvexClus/Directions.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double radians_per_degree = radians(1_deg);

} // namespace

bool WireViews::prolonged(const geo_vector_t& dir, Degrees limit) const
{
    return std::ranges::any_of(
        m_views, [&](const WireView& view) { return view.angle_from_drift(dir) < radians(limit); });
}

bool WireViews::parallel(const geo_vector_t& a, const geo_vector_t& b, Degrees limit, int planes) const
{
    return planes <= std::ranges::count_if(m_views, [&](const WireView& view) {
               return view.angle_between(a, b) <= limit.value * radians_per_degree;
           });
}

// An angle of 175 degrees is 5 short of a half turn, so it counts with a limit of 10. The limit
// itself is included, unlike in prolonged.
bool WireViews::opposite(const geo_vector_t& a, const geo_vector_t& b, Degrees limit, int planes) const
{
    return planes <= std::ranges::count_if(m_views, [&](const WireView& view) {
               return half_turn - view.angle_between(a, b) <= limit.value * radians_per_degree;
           });
}

void WireViews::raise_invalid_plane(int plane)
{
    raise<ValueError>("invalid plane index %d", plane);
}

bool is_angle_consistent(const geo_vector_t& dir1, const geo_vector_t& dir2, bool same_direction,
                         double angle_cut, double uplane_angle, double vplane_angle, double wplane_angle,
                         int num_cut)
{
    const WireViews views(uplane_angle, vplane_angle, wplane_angle);
    return same_direction ? views.parallel(dir1, dir2, {angle_cut}, num_cut)
                          : views.opposite(dir1, dir2, {angle_cut}, num_cut);
}

} // namespace Korvex::PointCloud::Facade
