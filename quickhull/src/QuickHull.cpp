// The widest tetrahedron that a few greedy passes can find tells whether the points span a line, a plane or a
// volume. Only a volume is a case for Qhull.

#include "KVPQuickhull/QuickHull.h"

#include "Hulls.h"
#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace quickhull {
namespace {

struct Farthest {
    std::size_t index = 0;
    // A length, not its square, so that it compares directly with the tolerance.
    double distance = 0;
};

/// The first point with the largest squared distance.
template <typename Distance2>
Farthest farthest(const std::vector<Point>& points, Distance2 distance2)
{
    std::size_t best = 0;
    double largest = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Strictly greater, so a tie goes to the lowest index, and index 0 remains if every
        // distance is zero.
        if (const double value = distance2(points[i]); value > largest) {
            best = i;
            largest = value;
        }
    }
    return {best, std::sqrt(largest)};
}

std::size_t farthest_from(const std::vector<Point>& points, const Point& origin)
{
    return farthest(points, [&](const Point& p) { return (p - origin).magnitude2(); }).index;
}

// Each pass takes the point farthest from what the earlier ones span: first a point, then a line,
// then a plane. The tolerance is a length in the units of the points.
triangles_t hull_of(const std::vector<Point>& points, double tolerance)
{
    if (points.empty()) return {};
    // The farthest point from any start is an extreme one, so for points on a line this is one end
    // and `second` the other.
    const std::size_t first = farthest_from(points, points.front());
    const Point origin = points[first];
    const std::size_t second = farthest_from(points, origin);

    const Vector axis = (points[second] - origin).norm();
    const Farthest off_line =
        farthest(points, [&](const Point& p) { return axis.cross(p - origin).magnitude2(); });
    // Coincident points end here too, as 0, 0, 0. The second index is repeated to fill the
    // triangle.
    if (off_line.distance <= tolerance) return {first, second, second};

    const Vector normal = axis.cross(points[off_line.index] - origin).norm();
    const Farthest off_plane =
        farthest(points, [&](const Point& p) { return std::pow(normal.dot(p - origin), 2); });
    return off_plane.distance <= tolerance ? flat_hull(points, normal) : solid_hull(points);
}

} // namespace

template <typename T>
ConvexHull QuickHull<T>::getConvexHull(const std::vector<Vector3<T>>& points, bool clockwise,
                                       bool original_indices, T epsilon) const
{
    using Korvex::ValueError;
    if (!original_indices) Korvex::raise<ValueError>("a hull has no vertex list of its own to index");

    std::vector<Point> widened;
    widened.reserve(points.size());
    T largest = 0;
    for (const auto& [x, y, z] : points) {
        const Point& point = widened.emplace_back(x, y, z);
        // The square of a finite float fits easily in a double, so only a coordinate that is
        // itself not finite fails here.
        if (!std::isfinite(point.magnitude2()))
            Korvex::raise<ValueError>("no hull around the point %s", point);
        largest = std::max({largest, std::abs(x), std::abs(y), std::abs(z)});
    }

    // With coordinates up to 9000 and an epsilon of 1e-6, the tolerance is 0.009.
    triangles_t triangles = hull_of(widened, double{epsilon} * largest);
    // Reversing the whole list turns every triangle round: 0 1 2, 3 4 5 becomes 5 4 3, 2 1 0.
    if (clockwise) std::ranges::reverse(triangles);
    return ConvexHull(std::move(triangles));
}

// The template's body is in this source file, so other files can link only to what is instantiated
// here.
template class QuickHull<float>;

} // namespace quickhull
