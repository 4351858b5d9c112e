#pragma once

#include "KorvexUtil/Point.h"
#include "KorvexUtil/PointCloudDataset.h"

#include <gmock/gmock.h>

#include <vector>

/// Point clouds in a form that matchers can read.
namespace Korvex::Test {

/// Also checks the array's type, which the clouds' readers rely on.
template <typename T>
std::vector<T> values(const PointCloud::Dataset& cloud, const std::string& name)
{
    EXPECT_EQ(cloud.at(name).dtype(), PointCloud::ElementType::of<T>().code()) << name;
    const auto elements = cloud.elements<T>(name);
    return {elements.begin(), elements.end()};
}

inline std::vector<Point> points_of(const PointCloud::Dataset& cloud)
{
    std::vector<Point> points(cloud.size_major());
    for (std::size_t row = 0; row < points.size(); ++row) {
        for (int axis = 0; const char* name : {"x", "y", "z"})
            points[row][axis++] = cloud.elements<double>(name)[row];
    }
    return points;
}

/// For `Pointwise` and `UnorderedPointwise`.
MATCHER(SamePoint, "is the same point")
{
    return distance(std::get<0>(arg), std::get<1>(arg)) < 1e-6;
}

} // namespace Korvex::Test
