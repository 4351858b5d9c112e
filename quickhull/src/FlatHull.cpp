// Andrew's monotone chain, on the points' shadow along the coordinate axis nearest to the plane's normal.
// Dropping a coordinate rounds nothing, so points exactly on an edge are seen to be no corners.

#include "Hulls.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace quickhull {
namespace {

struct Shadow {
    double u, v;
    std::size_t index;
};

/// Ordered by position; of coincident points only the first remains.
std::vector<Shadow> sorted_shadows(const std::vector<Point>& points, const Vector& normal)
{
    const std::size_t dropped =
        std::ranges::max({0, 1, 2}, {}, [&](int axis) { return std::abs(normal[axis]); });
    std::vector<Shadow> shadows;
    shadows.reserve(points.size());
    for (const Point& point : points)
        shadows.push_back({point[(dropped + 1) % 3], point[(dropped + 2) % 3], shadows.size()});

    const auto position = [](const Shadow& shadow) { return std::pair(shadow.u, shadow.v); };
    std::ranges::stable_sort(shadows, {}, position);
    shadows.erase(std::ranges::unique(shadows, {}, position).begin(), shadows.end());
    return shadows;
}

bool turns_left(const Shadow& a, const Shadow& b, const Shadow& c)
{
    return (b.u - a.u) * (c.v - a.v) > (b.v - a.v) * (c.u - a.u);
}

/// Adds the corners of one side of the outline, without the last, with which the other side begins.
template <typename Shadows>
void add_side(std::vector<Shadow>& outline, const Shadows& shadows)
{
    const std::size_t start = outline.size();
    for (const Shadow& next : shadows) {
        while (outline.size() >= start + 2 && !turns_left(outline[outline.size() - 2], outline.back(), next))
            outline.pop_back();
        outline.push_back(next);
    }
    outline.pop_back();
}

} // namespace

triangles_t flat_hull(const std::vector<Point>& points, const Vector& normal)
{
    const std::vector<Shadow> shadows = sorted_shadows(points, normal);
    std::vector<Shadow> outline;
    add_side(outline, shadows);
    add_side(outline, shadows | std::views::reverse);

    triangles_t fan;
    for (std::size_t i = 2; i < outline.size(); ++i)
        fan.insert(fan.end(), {outline[0].index, outline[i - 1].index, outline[i].index});
    return fan;
}

} // namespace quickhull
