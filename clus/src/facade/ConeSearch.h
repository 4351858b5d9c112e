#pragma once

#include "KorvexClus/Facade_Util.h"
#include "facade/Rounding.h"

#include <optional>

namespace Korvex::PointCloud::Facade {

/// A search for a point near a ray. It steps along the ray and looks at the point nearest to each step.
struct ConeSearch {
    geo_point_t start;
    geo_vector_t dir;
    double test_dis;
    double dis_step;
    Degrees angle_cut; ///< a point must lie within a cone of this half-angle,
    double dis_cut;    ///< and nearer than this to the step

    struct Found {
        std::size_t index;
        geo_point_t point;
        double from_start;
    };

    /// The first such point within 30 mm of its step, or else the one nearest to its step.
    template <typename Cloud>
    std::optional<Found> run(const Cloud& cloud) const
    {
        const double opening = std::tan(radians(angle_cut));
        std::optional<Found> best;
        double best_miss = invalid_dist;
        for (int step = 0, last = truncated(test_dis / dis_step); step <= last; ++step) {
            const geo_point_t probe = start + dir * (step * dis_step);
            const auto [index, point] = cloud.get_closest_kvpoint(probe);
            const double miss = distance(probe, point);
            const Found found{index, point, distance(start, point)};
            if (!(miss < std::min(dis_cut, opening * found.from_start))) continue;

            if (miss < 30 * mm) return found;
            if (miss < best_miss) {
                best_miss = miss;
                best = found;
            }
        }
        return best;
    }
};

} // namespace Korvex::PointCloud::Facade
