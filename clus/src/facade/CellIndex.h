#pragma once

#include <cmath>

namespace Korvex::PointCloud::Facade {

/// The cell, among `size` along an axis, of a position `cells` cell widths past the first: clamped to the
/// grid, and the first for NaN.
inline int clamped_cell(double cells, int size)
{
    const double whole = std::floor(cells);
    return whole > 0 ? (whole < size - 1 ? static_cast<int>(whole) : size - 1) : 0;
}

} // namespace Korvex::PointCloud::Facade
