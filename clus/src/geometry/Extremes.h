#pragma once

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::PointCloud::Facade {

/// The indices of the points with the highest and the lowest value of a measure; the first among equals.
/// The cluster must have points.
template <typename Measure>
std::pair<std::size_t, std::size_t> highest_and_lowest(const Cluster& cluster, Measure measure)
{
    std::pair<std::size_t, std::size_t> indices{0, 0};
    double high = measure(cluster.point3d(0));
    double low = high;
    for (int index = 1; index < cluster.npoints(); ++index) {
        const double value = measure(cluster.point3d(index));
        if (value > high) {
            high = value;
            indices.first = index;
        } else if (value < low) {
            low = value;
            indices.second = index;
        }
    }
    return indices;
}

} // namespace Korvex::PointCloud::Facade
