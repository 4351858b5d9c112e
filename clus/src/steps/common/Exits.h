#pragma once

#include "KorvexClus/Directions.h"

#include <algorithm>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Adds a track's end to a list unless one nearby is listed already, and tells whether it did.
/// A track that leaves through an edge is extreme in two coordinates, but leaves only once.
inline bool add_unless_near(std::vector<geo_point_t>& ends, const geo_point_t& end)
{
    const auto is_near = [&](const geo_point_t& known) { return distance(known, end) < 150 * mm; };
    if (std::ranges::any_of(ends, is_near)) return false;
    ends.push_back(end);
    return true;
}

} // namespace Korvex::PointCloud::Facade
