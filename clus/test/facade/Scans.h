#pragma once

#include "support/HandMade.h"
#include "support/Random.h"

#include <algorithm>

/// Random points, and the plain scans against which the searches are checked.
namespace Korvex::Test::Scan {

using points_t = std::vector<Point>;
using PointCloud::Facade::kd_results_t;

using Test::Dice;

/// All points with their squared distances: the nearest first, and the lower index among equals.
inline kd_results_t ranked(const points_t& points, const Point& query)
{
    kd_results_t hits;
    for (const Point& point : points)
        hits.emplace_back(hits.size(), (point - query).magnitude2());
    std::ranges::stable_sort(hits, {}, &NFKDVec::hit_type::second);
    return hits;
}

inline std::size_t nearest(const points_t& points, const Point& query)
{
    const auto r2 = [&](const Point& point) { return (point - query).magnitude2(); };
    return std::ranges::min_element(points, {}, r2) - points.begin();
}

} // namespace Korvex::Test::Scan
