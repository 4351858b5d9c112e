#include "KorvexUtil/Point.h"

namespace Korvex {

namespace {

/// The point of a line that is nearest to `point`; `along` is a unit vector, or zero.
Point foot_on_line(const Point& point, const Point& origin, const Vector& along)
{
    return origin + along * along.dot(point - origin);
}

} // namespace

Ray ray_pitch(const Ray& a, const Ray& b)
{
    const Vector along_a = (a.second - a.first).norm();
    const Vector along_b = (b.second - b.first).norm();
    if (along_b == Vector{}) return {foot_on_line(b.first, a.first, along_a), b.first};

    // Below this sine the angle between the lines is rounding noise.
    constexpr double parallel_sine = 1e-9;
    const Vector normal = along_a.cross(along_b);
    Point start = a.first;
    if (normal.magnitude() > parallel_sine) {
        start += along_a * ((b.first - a.first).cross(along_b).dot(normal) / normal.magnitude2());
    }
    return {start, foot_on_line(start, b.first, along_b)};
}

} // namespace Korvex
