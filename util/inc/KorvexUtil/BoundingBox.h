#pragma once

#include "KorvexUtil/Point.h"

#include <algorithm>
#include <limits>

namespace Korvex {

/// The smallest axis-aligned box around some points.
///
/// A gap is computed as a distance is, from differences that are no larger. Rounding keeps that order, so a
/// gap never exceeds the computed distance to a point inside and settles a distance cut exactly.
struct BoundingBox {
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    Point low{infinity, infinity, infinity};
    Point high{-infinity, -infinity, -infinity};

    /// Whether it holds no point: a fresh box, or one whose corners are not numbers.
    bool empty() const { return !(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2]); }

    void extend(const Point& point) { extend(BoundingBox{point, point}); }
    void extend(const BoundingBox& other)
    {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], other.low[axis]);
            high[axis] = std::max(high[axis], other.high[axis]);
        }
    }

    /// The squared distance between the nearest points of two boxes.
    double gap2(const BoundingBox& other) const
    {
        Vector gap;
        for (std::size_t axis = 0; axis < 3; ++axis)
            gap[axis] = std::max(0.0, std::max(low[axis] - other.high[axis], other.low[axis] - high[axis]));
        return gap.magnitude2();
    }
    double gap2(const Point& point) const { return gap2(BoundingBox{point, point}); }
};

} // namespace Korvex
