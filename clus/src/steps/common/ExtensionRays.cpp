/*
 * Finds which owners have a ray of probe points passing close to a given point, as one wire plane
 * sees it. The constructor lays a grid over the bounds for each plane, in drift position and
 * pitch, and `add` files a ray in the cells around its probes. `find_covers` then reads just the
 * point's own cell and leaves the decision to `covers`, so a ray is found only by queries made
 * after it was added. Queries also write the shared stamps that keep an owner from being reported
 * twice.
 */
#include "steps/common/ExtensionRays.h"

#include "facade/Rounding.h"

#include <cmath>

namespace Korvex::PointCloud::Facade {

namespace {

// A hard limit: a live probe whose own tolerance is larger still covers nothing at this distance
// or beyond.
constexpr double reach = 75 * mm;
constexpr double dead_tolerance = 50 * mm;

/// The probe points worth measuring are found from the line of the ray, which the points themselves may miss
/// by rounding, so the line is searched a little wider. A grid cell lists the rays that pass within this much
/// of it.
constexpr double line_slack = 0.01 * mm;
// Must stay above `reach` plus the line slack, since a query reads one cell and would miss a ray
// not listed there.
constexpr double cell_slack = reach + 1 * mm;

constexpr double cell_size = 100 * mm;
constexpr double max_cells = 1 << 22;

} // namespace

ExtensionRays::ExtensionRays(const WireViews& views, const BoundingBox& bounds) : m_views(views)
{
    // An event without points asks about none, but the grid still needs a place.
    const bool has_points = bounds.low.x() <= bounds.high.x();
    const Point lower = has_points ? bounds.low : Point{};
    const Point upper = has_points ? bounds.high : Point{};
    for (const int plane : all_planes) {
        // The pitch range starts inverted, so that the first corner sets both of its ends.
        std::array<double, 2> low{lower.x(), invalid_dist};
        std::array<double, 2> high{upper.x(), -invalid_dist};
        for (const double y : {lower.y(), upper.y()}) {
            for (const double z : {lower.z(), upper.z()}) {
                const double pitch = views[plane].pitch_of({0, y, z});
                low[1] = std::min(low[1], pitch);
                high[1] = std::max(high[1], pitch);
            }
        }
        Grid& grid = m_grids[plane];
        const double area = (high[0] - low[0] + 2 * cell_size) * (high[1] - low[1] + 2 * cell_size);
        // Cells grow once the padded area exceeds `max_cells` squares of 100 mm; four times that
        // area gives cells of 200 mm.
        grid.cell = std::max(cell_size, std::sqrt(area / max_cells));
        for (const int axis : {0, 1}) {
            grid.origin[axis] = low[axis] - 1 * mm;
            // An extent of 250 mm, padded to 252, gives 2 + 1 = 3 cells of 100 mm, and an extent
            // of zero still gives one.
            grid.size[axis] = truncated((high[axis] + 1 * mm - grid.origin[axis]) / grid.cell) + 1;
        }
        grid.rays.resize(static_cast<std::size_t>(grid.size[0]) * grid.size[1]);
    }
}

int ExtensionRays::Grid::cell_of(int axis, double value) const
{
    const double cells = std::floor((value - origin[axis]) / cell);
    // Clamped before the cast, because converting a double that an int cannot hold is undefined.
    return static_cast<int>(std::clamp(cells, 0.0, size[axis] - 1.0));
}

std::array<double, 2> ExtensionRays::probe_seen(const Ray& ray, int plane, int k) const
{
    return m_views[plane].project(ray.probes.point(k));
}

void ExtensionRays::add(owner_t owner, const ProbeRay& probes)
{
    const auto id = static_cast<std::uint32_t>(m_rays.size());
    Ray& ray = m_rays.emplace_back(Ray{probes, owner, {}});
    // Indexed by owner, so memory grows with the largest owner number. New stamps are 0, which no
    // query uses.
    if (owner >= m_seen.size()) m_seen.resize(owner + 1, 0);
    // An empty ray keeps its id but enters no cell, so `covers` never sees it.
    if (probes.count <= 0) return;

    for (const int plane : all_planes) {
        Trace& trace = ray.traces[plane];
        trace.start = probe_seen(ray, plane, 0);
        const std::array<double, 2> last = probe_seen(ray, plane, probes.count - 1);
        for (const int axis : {0, 1})
            trace.step[axis] = probes.count > 1 ? (last[axis] - trace.start[axis]) / (probes.count - 1) : 0;

        Grid& grid = m_grids[plane];
        for (int k = 0; k < probes.count; ++k) {
            const std::array<double, 2> probe = probe_seen(ray, plane, k);
            const bool off_grid = [&] {
                for (const int axis : {0, 1}) {
                    const double far_end = grid.origin[axis] + grid.size[axis] * grid.cell;
                    if (probe[axis] + cell_slack < grid.origin[axis] || probe[axis] - cell_slack > far_end)
                        return true;
                }
                return false;
            }();
            // `cell_of` would otherwise clamp a distant probe into an edge cell and lengthen its
            // list for nothing.
            if (off_grid) continue;
            for (int i = grid.cell_of(0, probe[0] - cell_slack); i <= grid.cell_of(0, probe[0] + cell_slack);
                 ++i) {
                for (int j = grid.cell_of(1, probe[1] - cell_slack);
                     j <= grid.cell_of(1, probe[1] + cell_slack); ++j) {
                    std::vector<std::uint32_t>& listed = grid.at(i, j);
                    // Neighbouring probes share cells. Ids only grow, so a repeat can only be the
                    // last one listed.
                    if (listed.empty() || listed.back() != id) listed.push_back(id);
                }
            }
        }
    }
}

void ExtensionRays::find_covers(const geo_point_t& point, int plane, bool dead, std::vector<owner_t>& owners)
{
    // When the counter wraps to 0, old stamps could match again, so they are all cleared.
    if (++m_query == 0) {
        std::ranges::fill(m_seen, 0);
        m_query = 1;
    }
    const std::array<double, 2> seen = m_views[plane].project(point);
    Grid& grid = m_grids[plane];
    for (const std::uint32_t id : grid.at(grid.cell_of(0, seen[0]), grid.cell_of(1, seen[1]))) {
        const Ray& ray = m_rays[id];
        if (m_seen[ray.owner] == m_query || !covers(ray, plane, seen, dead)) continue;
        m_seen[ray.owner] = m_query;
        owners.push_back(ray.owner);
    }
}

bool ExtensionRays::covers(const Ray& ray, int plane, const std::array<double, 2>& point, bool dead) const
{
    // The probe points near the line's closest approach to the point, within the widest tolerance.
    const Trace& trace = ray.traces[plane];
    const double within = (dead ? dead_tolerance : reach) + line_slack;
    const double ax = point[0] - trace.start[0];
    const double ay = point[1] - trace.start[1];
    const double step2 = trace.step[0] * trace.step[0] + trace.step[1] * trace.step[1];
    double first = 0;
    double last = ray.probes.count - 1;
    double nearest = 0;
    // With almost no step all probes fall on one spot in this view, so there is no line to divide
    // by and the whole ray stays in range.
    if (step2 > 1e-12) {
        const double along = (ax * trace.step[0] + ay * trace.step[1]) / step2;
        const double hx = ax - along * trace.step[0];
        const double hy = ay - along * trace.step[1];
        const double miss2 = hx * hx + hy * hy;
        if (miss2 >= within * within) return false;
        const double half_width = std::sqrt((within * within - miss2) / step2);
        // For a dead point 30 mm off a line with 10 mm steps, at 20.3 steps along, the half width
        // is about 4.0, leaving probes 17 to 24 with 20 tried first.
        first = std::max(first, std::ceil(along - half_width));
        last = std::min(last, std::floor(along + half_width));
        if (first > last) return false;
        nearest = std::clamp(std::round(along), first, last);
    } else if (ax * ax + ay * ay >= (within + line_slack) * (within + line_slack)) {
        return false;
    }

    // Measured as a radius search over the probe points would measure them.
    const auto probe_covers = [&](int k) {
        const std::array<double, 2> probe = probe_seen(ray, plane, k);
        const double dx = point[0] - probe[0];
        const double dy = point[1] - probe[1];
        const double r2 = dx * dx + dy * dy;
        if (!(r2 < reach * reach)) return false;
        const double tolerance = dead ? dead_tolerance : ray.probes.tolerance(k);
        return std::sqrt(r2) < tolerance;
    };
    const int start = static_cast<int>(nearest);
    if (probe_covers(start)) return true;
    // A miss at the nearest probe settles nothing for a live point, as a farther probe may have a
    // wider tolerance.
    for (int k = static_cast<int>(first); k <= static_cast<int>(last); ++k) {
        if (k != start && probe_covers(k)) return true;
    }
    return false;
}

} // namespace Korvex::PointCloud::Facade
