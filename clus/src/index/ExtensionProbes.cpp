#include "index/ExtensionProbes.h"

#include "facade/Rounding.h"
#include "index/CellSort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double reach = 75 * mm;
constexpr double dead_tolerance = 50 * mm;
// Kept in a byte, which holds the reach exactly because `ProbeRow::tolerance` (DynamicPointCloud.cpp) gives
// whole millimetres.
static_assert(reach < 256 * mm, "the reach of a probe point is kept in a byte");

/// The probe points worth measuring are found from the line of the probe row, which the points themselves may
/// miss by rounding, so the line is searched a little wider. A grid cell lists the probe rows that pass
/// within a millimetre more than their reach of it.
constexpr double line_slack = 0.01 * mm;
constexpr double cell_slack = 1 * mm;

/// A probe point placed along the line lies within a hair of where the search sees it: this much, in squared
/// millimetres, settles whether it is within reach, and anything nearer the edge is measured.
constexpr double placing_margin = 1e-4;

constexpr double cell_size = 100 * mm;
constexpr double max_cells = 1 << 22;

} // namespace

ExtensionProbes::ExtensionProbes(const WireViews& views, const BoundingBox& bounds) : m_views(views)
{
    // An event without points asks about none, but the grid still needs a place.
    const bool has_points = bounds.low.x() <= bounds.high.x();
    const Point lower = has_points ? bounds.low : Point{};
    const Point upper = has_points ? bounds.high : Point{};
    for (const int plane : all_planes) {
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
        grid.cell = std::max(cell_size, std::sqrt(area / max_cells));
        grid.per_cell = 1 / grid.cell;
        for (const int axis : {0, 1}) {
            grid.origin[axis] = low[axis] - 1 * mm;
            grid.size[axis] = truncated((high[axis] + 1 * mm - grid.origin[axis]) / grid.cell) + 1;
        }
        grid.probe_rows.resize(static_cast<std::size_t>(grid.size[0]) * grid.size[1]);
        grid.rows.assign(grid.size[0], {grid.size[1], -1});
    }
}

int ExtensionProbes::Grid::cell_of(int axis, double value) const
{
    return clamped_cell((value - origin[axis]) * per_cell, size[axis]);
}

std::array<double, 2> ExtensionProbes::probe_seen(const ProbeRow& row, int plane, int k) const
{
    return m_views[plane].project(row.point(k));
}

void ExtensionProbes::add(owner_t owner, const ProbeRow& probes)
{
    const auto id = static_cast<std::uint32_t>(m_probe_rows.size());
    const ProbeRow& row = m_probe_rows.emplace_back(probes);
    if (owner >= m_rows_of.size()) m_rows_of.resize(owner + 1);
    m_rows_of[owner].push_back(id);
    const auto reaches = static_cast<std::uint32_t>(m_reaches.size());
    for (int k = 0; k < probes.count; ++k)
        m_reaches.push_back(
            static_cast<std::uint8_t>(std::min(reach, static_cast<double>(probes.tolerance(k)))));

    for (const int plane : all_planes) {
        Trace& trace = m_traces[plane].emplace_back(Trace{{}, {}, 0, 0, probes.count - 1, owner, reaches, 0});
        if (probes.count <= 0) continue;
        trace.start = probe_seen(row, plane, 0);
        const std::array<double, 2> last = probe_seen(row, plane, trace.last);
        for (const int axis : {0, 1})
            trace.step[axis] = probes.count > 1 ? (last[axis] - trace.start[axis]) / trace.last : 0;
        trace.step2 = trace.step[0] * trace.step[0] + trace.step[1] * trace.step[1];
        trace.inverse_step2 = 1 / trace.step2;
        // The tolerance widens along the probe row.
        trace.widest = m_reaches[reaches + trace.last];
        list_in_grid(id, plane);
    }
}

void ExtensionProbes::list_in_grid(std::uint32_t id, int plane)
{
    // A few probe points in a row reach no farther than the rectangle around them, widened by the reach of
    // the last. The rectangles of a probe row, column by column of cells, span one run of rows, which is
    // listed once. The probe points are placed along the line, which the cells' slack makes up for.
    constexpr int in_a_row = 4;
    const Trace& trace = m_traces[plane][id];
    Grid& grid = m_grids[plane];
    std::array<int, 2> columns{grid.size[0], -1};
    for (int first = 0; first <= trace.last; first += in_a_row) {
        const box_t reach = reach_of_row(trace, first, std::min(first + in_a_row - 1, trace.last));
        if (!grid.misses(reach)) grid.mark_rows(reach, columns);
    }
    grid.list_marked(id, columns, m_traces[plane]);
}

ExtensionProbes::box_t ExtensionProbes::reach_of_row(const Trace& trace, int first, int last) const
{
    const double slack = std::max<double>(dead_tolerance, m_reaches[trace.reaches + last]) + cell_slack;
    box_t reach{};
    for (const int axis : {0, 1}) {
        const double from = trace.start[axis] + first * trace.step[axis];
        const double to = trace.start[axis] + last * trace.step[axis];
        reach[0][axis] = std::min(from, to) - slack;
        reach[1][axis] = std::max(from, to) + slack;
    }
    return reach;
}

bool ExtensionProbes::Grid::misses(const box_t& box) const
{
    bool off_grid = false;
    for (const int axis : {0, 1}) {
        const double far_end = origin[axis] + size[axis] * cell;
        off_grid = off_grid || box[1][axis] < origin[axis] || box[0][axis] > far_end;
    }
    return off_grid;
}

void ExtensionProbes::Grid::mark_rows(const box_t& box, std::array<int, 2>& columns)
{
    const int low_row = cell_of(1, box[0][1]);
    const int high_row = cell_of(1, box[1][1]);
    const int low_column = cell_of(0, box[0][0]);
    const int high_column = cell_of(0, box[1][0]);
    for (int i = low_column; i <= high_column; ++i) {
        rows[i][0] = std::min(rows[i][0], low_row);
        rows[i][1] = std::max(rows[i][1], high_row);
    }
    columns[0] = std::min(columns[0], low_column);
    columns[1] = std::max(columns[1], high_column);
}

void ExtensionProbes::Grid::list_marked(std::uint32_t id, const std::array<int, 2>& columns,
                                        const std::vector<Trace>& traces)
{
    const owner_t owner = traces[id].owner;
    const auto owner_of = [&](std::uint32_t listed) { return traces[listed].owner; };
    for (int i = columns[0]; i <= columns[1]; ++i) {
        for (int j = rows[i][0]; j <= rows[i][1]; ++j) {
            std::vector<std::uint32_t>& listed = at(i, j);
            listed.insert(std::ranges::upper_bound(listed, owner, {}, owner_of), id);
        }
        rows[i] = {size[1], -1};
    }
}

ExtensionProbes::TopCovers ExtensionProbes::top_covers(std::span<const geo_point_t> points,
                                                       const std::function<bool(int, int)>& dead)
{
    TopCovers tops;
    // Each plane's top, with its count there.
    std::array<std::optional<std::pair<owner_t, int>>, nplanes> own;
    for (const int plane : all_planes) {
        gather(plane, points, dead);
        own[plane] = top_of_plane(plane, tops.unique[plane]);
    }
    // A top owner is counted in the planes that it does not top from its own probe rows, once however many
    // planes it tops.
    for (const int plane : all_planes) {
        if (!own[plane]) continue;
        const owner_t owner = own[plane]->first;
        const auto same_owner = [&](const std::optional<Cover>& top) { return top && top->owner == owner; };
        if (const auto earlier =
                std::find_if(tops.of_plane.begin(), tops.of_plane.begin() + plane, same_owner);
            earlier != tops.of_plane.begin() + plane) {
            tops.of_plane[plane] = *earlier;
            continue;
        }
        Cover cover{owner, {}};
        for (const int other : all_planes) {
            cover.counts[other] = own[other] && own[other]->first == owner
                                      ? own[other]->second
                                      : covered_by_owner(owner, other, points, dead);
        }
        tops.of_plane[plane] = cover;
    }
    return tops;
}

void ExtensionProbes::gather(int plane, std::span<const geo_point_t> points,
                             const std::function<bool(int, int)>& dead)
{
    // The points are taken cell by cell. Points that the plane sees in one place are side by side, and are
    // asked about once.
    m_places.clear();
    m_runs.clear();
    const std::vector<SeenPoint> seen = seen_by(plane, points, dead);
    for (auto run = seen.begin(); run != seen.end();) {
        const auto end =
            std::find_if(run, seen.end(), [&](const SeenPoint& point) { return point.cell != run->cell; });
        const auto first_place = static_cast<std::uint32_t>(m_places.size());
        for (auto point = run; point != end; ++point) {
            if (point != run && point->at == (point - 1)->at && point->dead == (point - 1)->dead)
                ++m_places.back().weight;
            else
                m_places.push_back({point->at, point->dead, 1, false});
        }
        m_runs.push_back({&m_grids[plane].probe_rows[run->cell], box_around({run, end}), first_place,
                          static_cast<std::uint32_t>(m_places.size()), static_cast<int>(end - run)});
        run = end;
    }
    if (m_near_of_run.size() < m_runs.size()) m_near_of_run.resize(m_runs.size());
    for (std::size_t run = 0; run < m_runs.size(); ++run)
        m_near_of_run[run].clear();
}

std::optional<std::pair<ExtensionProbes::owner_t, int>> ExtensionProbes::top_of_plane(int plane, int& unique)
{
    int npoints = 0;
    for (const Run& run : m_runs)
        npoints += run.npoints;

    // The cells list their probe rows owner by owner, so the owners are met from the lowest by walking the
    // lists of the runs' cells side by side. Of the probe rows listed, only those that pass near a run's
    // points are tried on them.
    const std::vector<Trace>& traces = m_traces[plane];
    std::vector<std::size_t> next(m_runs.size(), 0);
    std::optional<std::pair<owner_t, int>> top;
    int top_count = 0;
    while (top_count < npoints) {
        std::optional<owner_t> owner;
        for (std::size_t run = 0; run < m_runs.size(); ++run) {
            const std::vector<std::uint32_t>& listed = *m_runs[run].listed;
            if (next[run] == listed.size()) continue;
            const owner_t head = traces[listed[next[run]]].owner;
            owner = owner ? std::min(*owner, head) : head;
        }
        if (!owner) break;

        m_group.clear();
        int most = 0;
        for (std::uint32_t run = 0; run < m_runs.size(); ++run) {
            const std::vector<std::uint32_t>& listed = *m_runs[run].listed;
            const std::size_t group_before = m_group.size();
            for (; next[run] < listed.size() && traces[listed[next[run]]].owner == *owner; ++next[run]) {
                const std::uint32_t id = listed[next[run]];
                if (!passes_near(traces[id], m_runs[run].box)) continue;
                m_group.push_back({run, id});
                m_near_of_run[run].push_back(id);
            }
            if (m_group.size() > group_before) most += m_runs[run].npoints;
        }
        // A later owner that covers no more points than an earlier one never tops it.
        if (most > top_count) {
            const int count = covered_in_runs(m_group, plane, top_count, most);
            if (count > top_count) {
                top = {*owner, count};
                top_count = count;
            }
        }
    }
    // Where one owner covers every point, no point is unique. Else every owner was tried, and a place that
    // none tried on it all the way covers may still lie on the probe rows of one that was left.
    if (top_count == npoints) return top;
    for (std::size_t run = 0; run < m_runs.size(); ++run) {
        for (std::uint32_t place = m_runs[run].first_place; place < m_runs[run].end_place; ++place) {
            const Place& at = m_places[place];
            const bool covered = at.covered || std::ranges::any_of(m_near_of_run[run], [&](std::uint32_t id) {
                                     return covers(id, plane, at.at, at.dead);
                                 });
            if (!covered) unique += at.weight;
        }
    }
    return top;
}

int ExtensionProbes::covered_in_runs(std::span<const Listing> listings, int plane, int to_beat, int most)
{
    int count = 0;
    for (auto run_begin = listings.begin(); run_begin != listings.end();) {
        const auto run_end = std::find_if(
            run_begin, listings.end(), [&](const Listing& listing) { return listing.run != run_begin->run; });
        const Run& run = m_runs[run_begin->run];
        for (std::uint32_t place = run.first_place; place < run.end_place; ++place) {
            Place& at = m_places[place];
            const bool covered = std::any_of(run_begin, run_end, [&](const Listing& listing) {
                return covers(listing.id, plane, at.at, at.dead);
            });
            if (covered) {
                count += at.weight;
                at.covered = true;
            } else if ((most -= at.weight) <= to_beat) {
                return count;
            }
        }
        run_begin = run_end;
    }
    return count;
}

int ExtensionProbes::covered_by_owner(owner_t owner, int plane, std::span<const geo_point_t> points,
                                      const std::function<bool(int, int)>& dead) const
{
    int count = 0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const std::array<double, 2> at = m_views[plane].project(points[index]);
        const bool on_dead = dead(static_cast<int>(index), plane);
        count += std::ranges::any_of(m_rows_of[owner],
                                     [&](std::uint32_t id) { return covers(id, plane, at, on_dead); })
                     ? 1
                     : 0;
    }
    return count;
}

std::vector<ExtensionProbes::SeenPoint>
ExtensionProbes::seen_by(int plane, std::span<const geo_point_t> points,
                         const std::function<bool(int, int)>& dead) const
{
    const Grid& grid = m_grids[plane];
    std::vector<SeenPoint> seen(points.size());
    for (std::size_t index = 0; index < points.size(); ++index) {
        const std::array<double, 2> at = m_views[plane].project(points[index]);
        seen[index] = {grid.cell_at(at), at, static_cast<int>(index), dead(static_cast<int>(index), plane)};
    }
    std::ranges::sort(seen, {}, [](const SeenPoint& point) {
        return std::tuple(point.cell, point.at, point.dead, point.index);
    });
    return seen;
}

ExtensionProbes::box_t ExtensionProbes::box_around(std::span<const SeenPoint> seen)
{
    // From an empty box, so that a coordinate that is not a number, which the comparisons pass over, leaves
    // the box to the others.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    box_t box{{{infinity, infinity}, {-infinity, -infinity}}};
    for (const SeenPoint& point : seen) {
        for (const int axis : {0, 1}) {
            box[0][axis] = std::min(box[0][axis], point.at[axis]);
            box[1][axis] = std::max(box[1][axis], point.at[axis]);
        }
    }
    return box;
}

bool ExtensionProbes::passes_near(const Trace& trace, const box_t& box)
{
    const double within = std::max<double>(trace.widest, dead_tolerance) + line_slack;
    if (!(trace.step2 > 1e-12)) {
        // The probe points lie on top of one another.
        double apart2 = 0;
        for (const int axis : {0, 1}) {
            const double apart =
                std::max({box[0][axis] - trace.start[axis], trace.start[axis] - box[1][axis], 0.0});
            apart2 += apart * apart;
        }
        return apart2 < (within + line_slack) * (within + line_slack);
    }
    // Across the line and along it, each corner of the box in units of the step's length.
    std::array<double, 2> across{invalid_dist, -invalid_dist};
    std::array<double, 2> along{invalid_dist, -invalid_dist};
    for (const std::array<double, 2>& x : box) {
        for (const std::array<double, 2>& y : box) {
            const double ax = x[0] - trace.start[0];
            const double ay = y[1] - trace.start[1];
            const double a_cross = ax * trace.step[1] - ay * trace.step[0];
            const double a_along = ax * trace.step[0] + ay * trace.step[1];
            across = {std::min(across[0], a_cross), std::max(across[1], a_cross)};
            along = {std::min(along[0], a_along), std::max(along[1], a_along)};
        }
    }
    const double band = within * std::sqrt(trace.step2);
    const bool beside = across[0] >= band || across[1] <= -band;
    const bool beyond = along[1] <= -band || along[0] >= trace.last * trace.step2 + band;
    return !beside && !beyond;
}

bool ExtensionProbes::covers(std::uint32_t id, int plane, const std::array<double, 2>& point, bool dead) const
{
    const Trace& trace = m_traces[plane][id];
    const double within = (dead ? dead_tolerance : trace.widest) + line_slack;
    const double ax = point[0] - trace.start[0];
    const double ay = point[1] - trace.start[1];
    if (!(trace.step2 > 1e-12))
        return covers_from_one_place(id, plane, point, dead, ax * ax + ay * ay, within);

    // Farther from the line than the widest tolerance, it is out of every probe point's reach. Else the
    // probe point nearest the closest approach is the likeliest to cover it, and the others that can lie
    // within that tolerance of it are tried going away from it.
    const double across = ax * trace.step[1] - ay * trace.step[0];
    const double spare2 = within * within * trace.step2 - across * across;
    if (!(spare2 > 0)) return false;
    const double along = (ax * trace.step[0] + ay * trace.step[1]) * trace.inverse_step2;
    const double end = trace.last;
    const double half_width = std::sqrt(spare2) * trace.inverse_step2;
    const int first = static_cast<int>(std::clamp(along - half_width, 0.0, end));
    const int last = static_cast<int>(std::clamp(along + half_width, 0.0, end));
    const int nearest = static_cast<int>(std::clamp(along, 0.0, end) + 0.5);
    const Query query{id, plane, point, dead, along};
    return covers_towards_start(query, nearest, first) || covers_towards_end(query, nearest + 1, last);
}

bool ExtensionProbes::covers_from_one_place(std::uint32_t id, int plane, const std::array<double, 2>& point,
                                            bool dead, double apart2, double within) const
{
    // The probe points lie on top of one another.
    if (apart2 >= (within + line_slack) * (within + line_slack)) return false;
    for (int k = 0; k <= m_traces[plane][id].last; ++k) {
        double placed2 = 0;
        if (reach_of_probe_point(id, plane, point, dead, k, placed2) == Reach::covers) return true;
    }
    return false;
}

bool ExtensionProbes::covers_towards_start(const Query& query, int from, int to) const
{
    // Towards the start they lie ever farther and reach no farther, so one that falls short ends the search
    // that way.
    for (int k = from; k >= to; --k) {
        double placed2 = 0;
        const Reach reach_k =
            reach_of_probe_point(query.id, query.plane, query.point, query.dead, k, placed2);
        if (reach_k == Reach::covers) return true;
        if (reach_k == Reach::falls_short && k <= query.along) break;
    }
    return false;
}

bool ExtensionProbes::covers_towards_end(const Query& query, int from, int to) const
{
    // Towards the end they lie ever farther too, so after one that falls short only those that reach
    // farther than it lies can cover it.
    const Trace& trace = m_traces[query.plane][query.id];
    for (int k = from; k <= to; ++k) {
        double placed2 = 0;
        const Reach reach_k =
            reach_of_probe_point(query.id, query.plane, query.point, query.dead, k, placed2);
        if (reach_k == Reach::covers) return true;
        if (reach_k != Reach::falls_short || k < query.along) continue;
        if (query.dead || m_reaches[trace.reaches + k] == trace.widest) break;
        const double apart = std::sqrt(placed2) - line_slack;
        while (k < to && m_reaches[trace.reaches + k + 1] <= apart)
            ++k;
    }
    return false;
}

ExtensionProbes::Reach ExtensionProbes::reach_of_probe_point(std::uint32_t id, int plane,
                                                             const std::array<double, 2>& point, bool dead,
                                                             int k, double& placed2) const
{
    const Trace& trace = m_traces[plane][id];
    const double cut = dead ? dead_tolerance : m_reaches[trace.reaches + k];
    const double px = point[0] - (trace.start[0] + k * trace.step[0]);
    const double py = point[1] - (trace.start[1] + k * trace.step[1]);
    placed2 = px * px + py * py;
    if (placed2 < cut * cut - placing_margin) return Reach::covers;
    if (placed2 >= cut * cut + placing_margin) return Reach::falls_short;

    // Measured as a radius search over the probe points would measure them.
    const ProbeRow& row = m_probe_rows[id];
    const std::array<double, 2> probe = probe_seen(row, plane, k);
    const double dx = point[0] - probe[0];
    const double dy = point[1] - probe[1];
    const double r2 = dx * dx + dy * dy;
    const bool covers = r2 < reach * reach && std::sqrt(r2) < (dead ? dead_tolerance : row.tolerance(k));
    return covers ? Reach::covers : Reach::misses;
}

} // namespace Korvex::PointCloud::Facade
