#pragma once

#include "KorvexClus/DynamicPointCloud.h"
#include "KorvexUtil/BoundingBox.h"

#include <cstdint>

namespace Korvex::PointCloud::Facade {

/// Rays of probe points laid from cluster ends, and which owners' rays each wire plane sees on top of a
/// point.
///
/// A plane sees a point on a ray when it sees it nearer than 75 mm to one of the ray's probe points, and
/// nearer than that probe point's tolerance, or than 50 mm when the point lies on a dead wire. That is the
/// question a radius search over every probe point answers, but here a ray keeps only its start and step, and
/// a coarse grid in each plane lists the rays that come near each cell. A query then looks at the few rays of
/// its cell, and on each only at the probe points that the line of the ray brings within reach, which it
/// measures exactly as the search would. Once one ray of an owner covers the point, its others are skipped.
class ExtensionRays {
public:
    using owner_t = std::uint32_t;

    /// Every point asked about lies within `bounds`, which are empty if there is none.
    ExtensionRays(const WireViews& views, const BoundingBox& bounds);

    void add(owner_t owner, const ProbeRay& ray);

    /// The owners whose rays cover the point in the plane, each once, into `owners`.
    void find_covers(const geo_point_t& point, int plane, bool dead, std::vector<owner_t>& owners);

    /// How many rays there are.
    std::size_t size() const { return m_rays.size(); }

private:
    /// A ray as one plane sees it: its probe points lie on the line `start` + k `step`.
    struct Trace {
        std::array<double, 2> start;
        std::array<double, 2> step;
    };

    struct Ray {
        ProbeRay probes;
        owner_t owner;
        std::array<Trace, nplanes> traces;
    };

    /// The cells of one plane.
    struct Grid {
        std::array<double, 2> origin;
        double cell;
        std::array<int, 2> size;
        std::vector<std::vector<std::uint32_t>> rays;

        /// The cell of a coordinate along an axis, kept on the grid.
        int cell_of(int axis, double value) const;
        std::vector<std::uint32_t>& at(int i, int j)
        {
            return rays[static_cast<std::size_t>(i) * size[1] + j];
        }
    };

    bool covers(const Ray& ray, int plane, const std::array<double, 2>& point, bool dead) const;
    std::array<double, 2> probe_seen(const Ray& ray, int plane, int k) const;

    WireViews m_views;
    std::vector<Ray> m_rays;
    std::array<Grid, nplanes> m_grids;
    std::vector<std::uint32_t> m_seen; ///< by owner, the last query that it covered
    std::uint32_t m_query = 0;
};

} // namespace Korvex::PointCloud::Facade
