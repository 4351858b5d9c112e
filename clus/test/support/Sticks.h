#pragma once

#include "support/HandMade.h"

#include <cmath>

namespace Korvex::Test {

/// Straight arms of points `step` apart, as one blob. It covers no wires, and from the tick `start` on just
/// enough time to count as `length` long. So a test can choose a cluster's shape and its length separately.
inline BlobSketch sticks(const std::vector<Ray>& arms, double length, double step = 1, int start = 0)
{
    const int nticks = static_cast<int>(std::lround(length / TPCParams{}.tick_drift));
    BlobSketch blob{.ticks = IndexRange{start, start + nticks}, .wires = std::array<IndexRange, 3>{}};
    for (const auto& [from, to] : arms)
        std::ranges::copy(points_along(from, to, step), std::back_inserter(blob.points));
    return blob;
}

/// Straight arms of points `step` apart, each point a blob.
inline std::vector<BlobSketch> beads(const std::vector<Ray>& arms, double step = 1)
{
    return blob_per_point(sticks(arms, 0, step).points);
}

} // namespace Korvex::Test
