#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Splits items at the median of their centres along the axis on which the centres spread most, so that
/// the two halves of a hierarchy of boxes overlap as little as they can. `centre(item, axis)` gives an
/// item's centre. Of `order[begin, end)` the first half comes first; the second begins at the returned place.
/// Points off the finite space: see the rule of every index in docs/architecture.md.
template <typename Centre>
std::uint32_t split_at_median(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                              Centre centre)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::array<double, 3> low{infinity, infinity, infinity};
    std::array<double, 3> high{-infinity, -infinity, -infinity};
    for (const std::uint32_t item : std::span(order.data() + begin, end - begin)) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], centre(item, axis));
            high[axis] = std::max(high[axis], centre(item, axis));
        }
    }
    std::size_t axis = 0;
    for (std::size_t other = 1; other < 3; ++other) {
        if (high[other] - low[other] > high[axis] - low[axis]) axis = other;
    }

    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) {
                         const double ca = centre(a, axis);
                         const double cb = centre(b, axis);
                         return ca < cb || (ca == cb && a < b);
                     });
    return middle;
}

} // namespace Korvex::PointCloud::Facade
