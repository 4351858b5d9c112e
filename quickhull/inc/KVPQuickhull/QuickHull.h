#pragma once

#include <cstddef>
#include <utility>
#include <vector>

/// Convex hulls in three dimensions: a thin layer over Qhull that also takes the flat input that it refuses.
namespace quickhull {

template <typename T>
struct Vector3 {
    T x, y, z;
};

class ConvexHull {
public:
    explicit ConvexHull(std::vector<std::size_t> indices) : m_indices(std::move(indices)) {}

    /// Three point indices per triangle; empty only for an empty list of points. Points in a plane give a fan
    /// over their outline, points on a line its two ends, and coincident points the first of them.
    const std::vector<std::size_t>& getIndexBuffer() const { return m_indices; }

private:
    std::vector<std::size_t> m_indices;
};

/// Exists for `float` alone: the work is done in `double`, which leaves ample room for rounding.
template <typename T>
class QuickHull {
public:
    /// A few times what rounding to `float` can lift a point off its line or plane.
    static constexpr T Epsilon = 1e-6F;

    /// The hull's triangles, which run counter-clockwise seen from outside unless `clockwise`. Their indices
    /// refer to `points`; no reduced vertex list is offered, so `original_indices` must be true. Points count
    /// as collinear or coplanar within `epsilon` times their largest coordinate.
    /// Coordinates that are not finite are a `ValueError`.
    ConvexHull getConvexHull(const std::vector<Vector3<T>>& points, bool clockwise, bool original_indices,
                             T epsilon) const;
};

} // namespace quickhull
