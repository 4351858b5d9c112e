#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace Korvex::PointCloud::Facade {

/// Truncates toward zero. Values that an int cannot hold give the nearest that it can, and not-a-number gives
/// 0.
inline int truncated(double value)
{
    using limits = std::numeric_limits<int>;
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp<double>(value, limits::min(), limits::max()));
}

/// The nearest int, halves away from zero.
inline int rounded(double value)
{
    return truncated(std::round(value));
}

/// A squared search radius that is sure to hold every point whose distance, once rooted, is at most `reach`.
/// A distance is rooted from the squared one, and rounding can put the root at the reach while the square
/// lies a few parts in 10^16 above the reach's square; a part in a million million is far more than that, so
/// a cut on the squares with it never drops what a cut on the distances keeps.
inline double generous_square(double reach)
{
    return reach * reach * (1 + 1e-12);
}

} // namespace Korvex::PointCloud::Facade
