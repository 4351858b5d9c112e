#pragma once

#include "KorvexUtil/D3Vector.h"

#include <utility>

namespace Korvex {

using Point = D3Vector<double>;
using Vector = D3Vector<double>;

/// A segment from its first point to its second, or the line through both.
using Ray = std::pair<Point, Point>;

inline double distance(const Point& a, const Point& b)
{
    return (a - b).magnitude();
}

inline double ray_length(const Ray& ray)
{
    return distance(ray.first, ray.second);
}

/// The shortest segment from the line of `a` to the line of `b`. For parallel lines it starts at `a.first`;
/// a ray without length stands for its point.
Ray ray_pitch(const Ray& a, const Ray& b);

} // namespace Korvex
