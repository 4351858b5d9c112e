#pragma once

#include "KorvexUtil/Point.h"

#include <cstddef>
#include <vector>

namespace quickhull {

using Korvex::Point;
using Korvex::Vector;

/// Three point indices per triangle.
using triangles_t = std::vector<std::size_t>;

/// A fan over the outline of points that span the plane with the given normal.
triangles_t flat_hull(const std::vector<Point>& points, const Vector& normal);

/// The surface, counter-clockwise seen from outside, of points that span a volume.
triangles_t solid_hull(const std::vector<Point>& points);

} // namespace quickhull
