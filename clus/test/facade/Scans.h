#pragma once

#include "support/HandMade.h"

#include <algorithm>
#include <random>

/// Random points, and the plain scans against which the searches are checked.
namespace Korvex::Test::Scan {

using points_t = std::vector<Point>;
using PointCloud::Facade::kd_results_t;

class Dice {
public:
    explicit Dice(unsigned seed) : m_random(seed) {}

    /// Both limits can come up.
    int between(int low, int high) { return low + static_cast<int>(m_random() % (high - low + 1)); }

    /// On whole millimetres, which makes equal distances common.
    Point point(int extent)
    {
        const auto coordinate = [&] { return static_cast<double>(between(-extent, extent)); };
        return {coordinate(), coordinate(), coordinate()};
    }

    /// A ragged track, in the direction of the beam more or less. Two of them approach each other so slowly
    /// that hopping between their nearest points takes many hops to settle.
    points_t track(int npoints)
    {
        const Point start = point(60);
        const Vector step = Vector(0, 0, 2) + point(8) / 8;
        const int raggedness = between(0, 2);
        points_t points;
        for (int index = 0; index < npoints; ++index)
            points.push_back(start + step * (index - npoints / 2) + point(raggedness));
        return points;
    }

private:
    std::mt19937 m_random;
};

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
