// Could a track have run along a line? It must have left a signal all along it, except on dead wires and in a
// plane that is known to lose tracks of that orientation.

#include "geometry/Bridging.h"

#include "KorvexClus/Facade_Grouping.h"
#include "facade/Rounding.h"
#include "index/SightCells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double signal_radius = 6 * mm;
constexpr int dead_wire_range = 1;
constexpr int max_bad_points = 7;

/// The number of points at which a line of `length` is tested, about one every 10 mm.
int steps_of(double length)
{
    return truncated(length / (10 * mm) + 1);
}

/// Whether so many bad points condemn a line of `num_steps` points: many, or most of a short one.
bool too_many(int nbad, int num_steps, int limit = max_bad_points)
{
    return nbad > limit || (nbad > 2 && nbad >= 0.75 * num_steps);
}

/// The point looked at after `looked_at` others of a line of `num_steps`: only the number of bad points
/// counts, not which they are, and those near the ends lie by the charge that the line would join, so the
/// points are looked at from the middle outwards, where a line that fails shows it soonest.
int step_looked_at(int looked_at, int num_steps)
{
    return num_steps / 2 + 1 + (looked_at % 2 == 0 ? looked_at / 2 : -(looked_at + 1) / 2);
}

/// Whether the bad ones among the points 1 to `num_steps` condemn a line, looking at no more than
/// `most_looks` of them, and only until the rest could not change the verdict; false where those looked at do
/// not show it.
template <typename IsBad>
bool too_many_where(int num_steps, IsBad is_bad, int most_looks)
{
    for (int looked_at = 0, nbad = 0; looked_at < std::min(num_steps, most_looks); ++looked_at) {
        if (!too_many(nbad + num_steps - looked_at, num_steps)) return false;
        if (is_bad(step_looked_at(looked_at, num_steps)) && too_many(++nbad, num_steps)) return true;
    }
    return false;
}

/// A line tested about every 10 mm. Its points are numbered from 1, and the last is its far end.
struct Line {
    Line(const geo_point_t& a, const geo_point_t& b)
        : start(a), span(b - a), num_steps(steps_of(span.magnitude()))
    {
    }

    bool too_many(int nbad, int limit = max_bad_points) const
    {
        return Facade::too_many(nbad, num_steps, limit);
    }

    template <typename IsBad>
    bool too_many_where(IsBad is_bad) const
    {
        return Facade::too_many_where(num_steps, is_bad, num_steps);
    }

    geo_point_t start;
    geo_vector_t span;
    int num_steps;
};

/// The line tests that mind a line's orientation. Unlike the steps' thresholds, theirs rest on the exact pi.
class OrientedLineTest {
public:
    OrientedLineTest(const Cluster& cluster, const geo_point_t& a, const geo_point_t& b)
        : m_cluster(cluster), m_grouping(*cluster.grouping()), m_line(a, b), m_end(b)
    {
    }

    bool refuses_closest() const
    {
        const BadPoints bad = count_bad_points();
        if (expects_all_planes()) return m_line.too_many(bad.in_any_plane);

        const auto [u, v, w] = std::array{prolonged_in(0), prolonged_in(1), prolonged_in(2)};
        if (u + v + w != 1) return m_line.too_many(bad.weighted);

        // The one plane that loses such a track is excused.
        constexpr int max_bad_in_two_planes = 9;
        const auto [bad_u, bad_v, bad_w] = bad.in_plane;
        if (w) return m_line.too_many(bad_u + bad_v, max_bad_in_two_planes);
        return m_line.too_many((u ? bad_v : bad_u) + bad_w, max_bad_in_two_planes) || bad_w > 2;
    }

    bool refuses_directional() const
    {
        const bool hard_to_see =
            is_flat(m_line.span) || prolonged_in(0) || prolonged_in(1) || prolonged_in(2, 7.5_deg);
        return m_line.too_many_where([&](int step) {
            return !m_grouping.is_good_point(point(step), face(), signal_radius, dead_wire_range,
                                             hard_to_see ? 1 : 0);
        });
    }

private:
    struct BadPoints {
        int in_any_plane = 0;
        int weighted = 0; ///< in the collection plane, or in both others
        std::array<int, nplanes> in_plane{};
    };

    static constexpr double exact_radians(Degrees angle) { return angle.value / 180 * std::numbers::pi; }

    static bool is_flat(const geo_vector_t& dir)
    {
        return std::abs(dir.angle(drift_dir) - exact_radians(90_deg)) < exact_radians(10_deg);
    }

    bool prolonged_in(int plane, Degrees limit = 12.5_deg) const
    {
        return m_grouping.wire_views()[plane].angle_from_drift(m_line.span) < exact_radians(limit);
    }

    /// All planes see a track well, unless it lies within them, ends and all, or is prolonged in one.
    bool expects_all_planes() const
    {
        if (!is_flat(m_line.span)) return !prolonged_in(0) && !prolonged_in(1) && !prolonged_in(2);
        return !is_flat(m_cluster.vhough_transform(m_line.start, 150 * mm)) ||
               !is_flat(m_cluster.vhough_transform(m_end, 150 * mm));
    }

    BadPoints count_bad_points() const
    {
        BadPoints bad;
        for (int step = 1; step <= m_line.num_steps; ++step) {
            const auto found =
                m_grouping.test_good_point(point(step), face(), signal_radius, dead_wire_range);
            std::array<bool, nplanes> silent{};
            for (const int plane : all_planes) {
                silent[plane] = found[plane] + found[nplanes + plane] == 0;
                bad.in_plane[plane] += silent[plane];
            }
            bad.in_any_plane += silent[0] || silent[1] || silent[2];
            bad.weighted += (silent[0] && silent[1]) || silent[2];
        }
        return bad;
    }

    geo_point_t point(int step) const { return m_line.start + m_line.span * step / m_line.num_steps; }
    int face() const { return m_grouping.get_params().face; }

    const Cluster& m_cluster;
    const Grouping& m_grouping;
    Line m_line;
    geo_point_t m_end;
};

/// Spans of distance in order, those that overlap joined.
std::vector<std::pair<double, double>> merged(std::vector<std::pair<double, double>> spans)
{
    std::ranges::sort(spans);
    std::vector<std::pair<double, double>> joined;
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    return joined;
}

/// The planes' bitmaps of what they may see, looked up at a test's first question, since most clusters have
/// no pieces to bridge, and kept for the bridging that the test serves: nothing changes the dead wires while
/// a bridging runs.
class SightOfBridging {
public:
    explicit SightOfBridging(const Grouping& grouping) : m_grouping(grouping) {}

    /// Nothing where the planes cannot be told.
    const std::optional<Grouping::sight_t>& planes()
    {
        if (!m_looked_up) {
            m_planes = m_grouping.sight_cells(m_grouping.get_params().face, signal_radius, dead_wire_range);
            m_looked_up = true;
        }
        return m_planes;
    }

    std::unique_ptr<class NearEndMaps> maps;
    std::size_t map_asked = 0, map_told = 0;

private:
    const Grouping& m_grouping;
    bool m_looked_up = false;
    std::optional<Grouping::sight_t> m_planes;
};

} // namespace

line_test_t unsupported_line_test(const Grouping& grouping)
{
    return [&grouping](const geo_point_t& a, const geo_point_t& b) {
        const Line line(a, b);
        const geo_vector_t stride = line.span / line.num_steps;
        return line.too_many_where([&](int step) {
            return !grouping.is_good_point(a + stride * step, grouping.get_params().face, signal_radius,
                                           dead_wire_range, 1);
        });
    };
}

namespace {

// The steps of a line's points, as far out as a refusal reach looks.
constexpr int max_reach_steps = 30;
constexpr double reach_step = 10 * mm;
using seen_up_to_t = std::array<double, max_reach_steps + 1>;

/// For each point of a line from one end, the farthest place seen by two planes that lies in a span beginning
/// before the point's farthest distance from the box's centre.
seen_up_to_t seen_up_to(const std::vector<std::pair<double, double>>& spans, double half_diagonal)
{
    seen_up_to_t seen{};
    for (int point = 1; point <= max_reach_steps; ++point) {
        const double farthest = point * reach_step + half_diagonal;
        seen[point] = -invalid_dist;
        for (const auto& [near, far] : spans) {
            if (near <= farthest) seen[point] = far;
        }
    }
    return seen;
}

/// The length from which every line with an end in the box has too many points that no two planes see.
double refusal_reach_of(const seen_up_to_t& seen, double half_diagonal, double slack)
{
    // The box may hold either end. Seen from the first end a line of n points has them at 1 to n steps,
    // seen from the second at 0 to n - 1, so only those at 1 to n - 1 steps are sure to be tested.
    for (int nsteps = max_bad_points + 2; nsteps <= max_reach_steps; ++nsteps) {
        int nbad = 0;
        for (int point = 1; point < nsteps; ++point) {
            const double nearest = point * reach_step * (nsteps - 1) / nsteps - half_diagonal;
            nbad += nearest > seen[point];
        }
        // Every line at least this long has nsteps points or more.
        if (nbad > max_bad_points) return (nsteps - 1) * reach_step + 2 * slack;
    }
    return invalid_dist;
}

} // namespace

refusal_reach_t unsupported_line_reach(const Grouping& grouping)
{
    return [&grouping](const BoundingBox& box) {
        // A line's points from one end lie step by step farther from it, one step of less than 10 mm at
        // most, and of 10 mm * (n - 1) / n at least where the line has n points. So from the box's centre
        // they lie within the box's half diagonal of known distances; those that no place of two planes'
        // activity can be at are bad.
        constexpr double slack = 0.5 * mm;
        const geo_point_t centre{(box.low[0] + box.high[0]) / 2, (box.low[1] + box.high[1]) / 2,
                                 (box.low[2] + box.high[2]) / 2};
        const double half_diagonal =
            std::hypot(box.high[0] - box.low[0], box.high[1] - box.low[1], box.high[2] - box.low[2]) / 2 +
            slack;
        // A box that is not finite, or far wider than any detector, is left to the tests, so that no count
        // of wires below can overflow.
        constexpr double widest = 10'000 * units::m;
        if (!(half_diagonal < widest) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()) ||
            !std::isfinite(centre.z()))
            return invalid_dist;
        const auto seen =
            grouping.distances_seen_by_two_planes(centre, max_reach_steps * reach_step + half_diagonal,
                                                  grouping.get_params().face, signal_radius, dead_wire_range);
        if (!seen) return invalid_dist;
        return refusal_reach_of(seen_up_to(merged(*seen), half_diagonal), half_diagonal, slack);
    };
}

namespace {

/// The lines between two boxes, for the line test's verdict on all of them at once.
///
/// The point k of a line of n points from a to b lies at a + (b - a) k / n, so for every a in one box and
/// b in the other it lies in the box between them that is the part k / n of the way. Its pitch in a plane,
/// which rises or falls with y and with z, lies at the same part of the way between the boxes' pitches.
/// A point whose every place is seen by fewer than two planes is bad on every such line.
class LinesBetween {
public:
    /// Boxes farther out than this are left to the test, so that no rounding below comes near a slack.
    static constexpr double widest = 1'000 * units::m;

    LinesBetween(const Grouping::sight_t& sight, const WireViews& views, int needed, const BoundingBox& from,
                 const BoundingBox& to)
        : m_sight(sight), m_needed(needed)
    {
        for (const int plane : all_planes) {
            const SightCells& cells = *sight[plane];
            const auto [from_low, from_high] = pitches_of(views[plane], from);
            const auto [to_low, to_high] = pitches_of(views[plane], to);
            m_tells = m_tells &&
                      cells.tells(std::min(from.low[0], to.low[0]) - slack,
                                  std::max(from.high[0], to.high[0]) + slack,
                                  std::min(from_low, to_low) - slack, std::max(from_high, to_high) + slack);
            m_spans[plane] = {
                .drift = {cells.in_cells(0, from.low[0] - slack), cells.in_cells(0, from.high[0] + slack),
                          cells.in_cells(0, to.low[0] - slack), cells.in_cells(0, to.high[0] + slack)},
                .pitch = {cells.in_cells(1, from_low - slack), cells.in_cells(1, from_high + slack),
                          cells.in_cells(1, to_low - slack), cells.in_cells(1, to_high + slack)}};
        }
    }

    /// Whether the boxes lie where every plane tells apart what it may see.
    bool tells() const { return m_tells; }

    /// Whether every line of `num_steps` points between the boxes has so many bad ones that the test
    /// refuses it; false where the points looked at do not show it.
    bool refused(int num_steps, int most_looks) const
    {
        const auto bad_at = [&](int step) {
            const double t = static_cast<double>(step) / num_steps;
            return is_bad(t, t);
        };
        return too_many_where(num_steps, bad_at, most_looks);
    }

    /// The same for all lines of `fewest` to `most` points, looking at the points `from_ends` steps from
    /// either end, where `fewest` is more than twice the farthest of them: those are then all different
    /// points, and lie at about the same places whatever the count, so they are looked at for all counts at
    /// once. A line of so many points is refused for more than 7 bad ones.
    bool refused_from_ends(int fewest, int most, std::span<const int> from_ends) const
    {
        int nbad = 0;
        auto left = static_cast<int>(2 * from_ends.size());
        for (const int from_end : from_ends) {
            const double nearest = static_cast<double>(from_end) / most;
            const double farthest = static_cast<double>(from_end) / fewest;
            for (const bool near_end : {true, false}) {
                if (nbad + left-- <= max_bad_points) return false;
                const bool bad = near_end ? is_bad(nearest, farthest) : is_bad(1 - farthest, 1 - nearest);
                if (bad && ++nbad > max_bad_points) return true;
            }
        }
        return false;
    }

private:
    /// Far more than the rounding of the places of a line's points and of their pitches.
    static constexpr double slack = 1e-3 * mm;

    static std::array<double, 2> pitches_of(const WireView& view, const BoundingBox& box)
    {
        const auto [low, high] = std::minmax(
            {view.pitch_of({0, box.low[1], box.low[2]}), view.pitch_of({0, box.low[1], box.high[2]}),
             view.pitch_of({0, box.high[1], box.low[2]}), view.pitch_of({0, box.high[1], box.high[2]})});
        return {low, high};
    }

    /// Where the boxes lie along an axis of a plane's cells: from `from_low` to `from_high` and from `to_low`
    /// to `to_high`, with the slack.
    struct Span {
        double from_low, from_high, to_low, to_high;

        /// The cells of the places from the part `t_low` to the part `t_high` of the way between the boxes.
        /// What lies at a part of the way between them moves with the part in a straight line, so the places
        /// between two parts lie between the places of the two.
        std::pair<double, double> part_way(double t_low, double t_high) const
        {
            const auto at = [](double from, double to, double t) { return (1 - t) * from + t * to; };
            return {std::min(at(from_low, to_low, t_low), at(from_low, to_low, t_high)),
                    std::max(at(from_high, to_high, t_low), at(from_high, to_high, t_high))};
        }
    };
    struct Spans {
        Span drift, pitch;
    };

    /// Whether every place from the part `t_low` to the part `t_high` of the way between the boxes is bad.
    bool is_bad(double t_low, double t_high) const
    {
        int seen = 0;
        for (const int plane : all_planes) {
            const auto [i_low, i_high] = m_spans[plane].drift.part_way(t_low, t_high);
            const auto [j_low, j_high] = m_spans[plane].pitch.part_way(t_low, t_high);
            seen += m_sight[plane]->may_see_cells(i_low, i_high, j_low, j_high);
            if (seen >= m_needed) return false;
            if (seen + nplanes - 1 - plane < m_needed) return true;
        }
        return seen < m_needed;
    }

    const Grouping::sight_t& m_sight;
    int m_needed;
    bool m_tells = true;
    std::array<Spans, nplanes> m_spans{};
};

/// Lines whose lengths give more counts of points than this, and points beyond this many of a count, are
/// left to the test: what is refused shows soon, and the rest would cost as much as the test.
constexpr int most_step_counts = 4;
constexpr int most_looks = 32;

/// The points of long lines looked at from either end, in the order looked at: first those that show most
/// often that the line is refused, last those by the pieces that it would join. The verdict does not depend
/// on the order.
constexpr std::array points_from_ends{6, 5, 7, 8, 4, 9, 10, 11, 12, 13, 14, 15, 16, 3};
constexpr int farthest_from_ends = std::ranges::max(points_from_ends);

} // namespace

namespace {

/// PROTOTYPE: bad points near one end of every long line leaving a box in each cell of directions.
class NearEndMaps {
public:
    static constexpr int per_side = 8;
    static constexpr int ncells = 6 * per_side * per_side;
    static constexpr double least_length = 340 * mm;
    static constexpr int farthest = 16;

    NearEndMaps(const Grouping::sight_t& sight, const WireViews& views) : m_sight(sight), m_views(views) {}

    /// The fewest bad points among those 1 to 16 steps from `from` of any line from it to `to`, or -1.
    int bad_near(const BoundingBox& from, const BoundingBox& to)
    {
        std::array<double, 3> dlow{}, dhigh{};
        for (int axis = 0; axis < 3; ++axis) {
            dlow[axis] = to.low[axis] - from.high[axis];
            dhigh[axis] = to.high[axis] - from.low[axis];
        }
        Map& map = map_of(from);
        int fewest = farthest + 1;
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            for (const int sign : {1, -1}) {
                // The face of directions whose largest component is `sign` along a.
                const double w_low = sign > 0 ? dlow[a] : -dhigh[a];
                const double w_high = sign > 0 ? dhigh[a] : -dlow[a];
                const auto min_abs = [](double lo, double hi) { return lo > 0 ? lo : (hi < 0 ? -hi : 0.0); };
                const double w_from =
                    std::max({w_low, min_abs(dlow[b], dhigh[b]), min_abs(dlow[c], dhigh[c]), 1e-9});
                if (w_high < w_from) continue;
                const double inv_from = 1 / w_from, inv_high = 1 / w_high;
                const auto range = [&](int axis) {
                    const double r[4] = {dlow[axis] * inv_from, dlow[axis] * inv_high, dhigh[axis] * inv_from,
                                         dhigh[axis] * inv_high};
                    return std::pair{std::max(-1.0, std::min({r[0], r[1], r[2], r[3]})),
                                     std::min(1.0, std::max({r[0], r[1], r[2], r[3]}))};
                };
                const auto [u0, u1] = range(b);
                const auto [v0, v1] = range(c);
                const int face = a * 2 + (sign > 0 ? 0 : 1);
                for (int iu = cell_of(u0); iu <= cell_of(u1); ++iu) {
                    for (int iv = cell_of(v0); iv <= cell_of(v1); ++iv) {
                        fewest = std::min(fewest, count(map, from, face, iu, iv));
                        if (fewest == 0) return 0;
                    }
                }
            }
        }
        return fewest;
    }

    std::size_t nmaps() const { return m_maps.size(); }

private:
    using Map = std::array<std::int8_t, ncells>;

    static int cell_of(double u)
    {
        return std::clamp(static_cast<int>(std::floor((u + 1) / 2 * per_side)), 0, per_side - 1);
    }

    Map& map_of(const BoundingBox& box)
    {
        if (&box == m_last_box) return *m_last_map;
        auto [at, fresh] = m_maps.try_emplace(&box);
        m_last_box = &box;
        m_last_map = &at->second;
        if (fresh) at->second.fill(-1);
        return at->second;
    }

    int count(Map& map, const BoundingBox& from, int face, int iu, int iv)
    {
        std::int8_t& known = map[(face * per_side + iu) * per_side + iv];
        if (known >= 0) return known;
        const int a = face / 2, b = (a + 1) % 3, c = (a + 2) % 3;
        const double sign = face % 2 == 0 ? 1 : -1;
        const double u0 = -1 + 2.0 * iu / per_side, u1 = -1 + 2.0 * (iu + 1) / per_side;
        const double v0 = -1 + 2.0 * iv / per_side, v1 = -1 + 2.0 * (iv + 1) / per_side;
        const auto abs_range = [](double lo, double hi) {
            return std::pair{lo > 0 ? lo : (hi < 0 ? -hi : 0.0), std::max(std::abs(lo), std::abs(hi))};
        };
        const auto [au_min, au_max] = abs_range(u0, u1);
        const auto [av_min, av_max] = abs_range(v0, v1);
        const double inv_low = 1 / std::sqrt(1 + au_max * au_max + av_max * av_max);
        const double inv_high = 1 / std::sqrt(1 + au_min * au_min + av_min * av_min);
        // The unit directions of the cell, component by component.
        std::array<std::pair<double, double>, 3> unit{};
        unit[a] = sign > 0 ? std::pair{inv_low, inv_high} : std::pair{-inv_high, -inv_low};
        const auto times = [](double lo, double hi, double f_lo, double f_hi) {
            const double r[4] = {lo * f_lo, lo * f_hi, hi * f_lo, hi * f_hi};
            return std::pair{std::min({r[0], r[1], r[2], r[3]}), std::max({r[0], r[1], r[2], r[3]})};
        };
        unit[b] = times(u0, u1, inv_low, inv_high);
        unit[c] = times(v0, v1, inv_low, inv_high);
        constexpr double slack = 1e-3 * mm;
        constexpr double step_low = 9.7 * mm, step_high = 10 * mm;
        int nbad = 0;
        for (int step = 1; step <= farthest && nbad <= max_bad_points; ++step) {
            std::array<double, 3> lo{}, hi{};
            for (int axis = 0; axis < 3; ++axis) {
                const auto [l, h] = times(unit[axis].first, unit[axis].second, step * step_low, step * step_high);
                lo[axis] = from.low[axis] + l - slack;
                hi[axis] = from.high[axis] + h + slack;
            }
            int seen = 0;
            for (const int plane : all_planes) {
                const WireView& view = m_views[plane];
                const auto [p_low, p_high] = std::minmax({view.pitch_of({0, lo[1], lo[2]}), view.pitch_of({0, lo[1], hi[2]}),
                                                          view.pitch_of({0, hi[1], lo[2]}), view.pitch_of({0, hi[1], hi[2]})});
                seen += m_sight[plane]->may_see(lo[0], hi[0], p_low - slack, p_high + slack);
                if (seen >= 2) break;
            }
            nbad += seen < 2;
        }
        known = static_cast<std::int8_t>(nbad);
        return nbad;
    }

    struct KeyHash {
        std::size_t operator()(const std::array<double, 6>& key) const
        {
            std::size_t h = 0;
            for (const double v : key)
                h = h * 1000003 ^ std::hash<double>{}(v);
            return h;
        }
    };

    const Grouping::sight_t& m_sight;
    const WireViews& m_views;
    std::unordered_map<const BoundingBox*, Map> m_maps;
    const BoundingBox* m_last_box = nullptr;
    Map* m_last_map = nullptr;
};

struct MapTally {
    std::size_t asked = 0, told = 0;
    ~MapTally()
    {
        if (std::getenv("KX_MAPS")) std::fprintf(stderr, "MAPS asked %zu told %zu\n", asked, told);
    }
};
MapTally g_map_tally;

} // namespace

refusal_between_t unsupported_line_between(const Grouping& grouping)
{
    constexpr int allowed_bad = 1;
    auto sight = std::make_shared<SightOfBridging>(grouping);
    return [&grouping, sight](const BoundingBox& from, const BoundingBox& to) {
        const std::optional<Grouping::sight_t>& planes = sight->planes();
        if (!planes) return false;
        // The comparisons fail for what is not a number.
        for (const BoundingBox* box : {&from, &to}) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (!(-LinesBetween::widest <= box->low[axis] && box->low[axis] <= box->high[axis] &&
                      box->high[axis] <= LinesBetween::widest))
                    return false;
            }
        }
        // A line between the boxes is as long as their gap at least, and as their farthest corners at most.
        double farthest2 = 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double across = std::max(to.high[axis] - from.low[axis], from.high[axis] - to.low[axis]);
            farthest2 += across * across;
        }
        const int fewest = steps_of(std::sqrt(from.gap2(to)) * (1 - 1e-9));
        const int most = steps_of(std::sqrt(farthest2) * (1 + 1e-9));
        static const bool use_maps = std::getenv("KX_MAPS") != nullptr;
        const bool maps_pay = sight->map_asked < 65536 || 2 * sight->map_told >= sight->map_asked;
        if (use_maps && maps_pay && from.gap2(to) >= NearEndMaps::least_length * NearEndMaps::least_length) {
            if (!sight->maps) sight->maps = std::make_unique<NearEndMaps>(*planes, grouping.wire_views());
            ++g_map_tally.asked;
            ++sight->map_asked;
            const int near_from = sight->maps->bad_near(from, to);
            if (near_from > max_bad_points ||
                near_from + sight->maps->bad_near(to, from) > max_bad_points) {
                ++g_map_tally.told;
                ++sight->map_told;
                return true;
            }
        }
        const LinesBetween lines(*planes, grouping.wire_views(), nplanes - allowed_bad, from, to);
        if (!lines.tells()) return false;
        if (fewest > 2 * farthest_from_ends) return lines.refused_from_ends(fewest, most, points_from_ends);
        if (most - fewest >= most_step_counts) return false;
        for (int num_steps = fewest; num_steps <= most; ++num_steps) {
            if (!lines.refused(num_steps, most_looks)) return false;
        }
        return true;
    };
}

BridgingRules orientation_aware_rules(const Cluster& cluster)
{
    return {.refuses_closest =
                [&cluster](const auto& a, const auto& b) {
                    return OrientedLineTest(cluster, a, b).refuses_closest();
                },
            .refuses_directional =
                [&cluster](const auto& a, const auto& b) {
                    return OrientedLineTest(cluster, a, b).refuses_directional();
                },
            .test_unprobed = false};
}

} // namespace Korvex::PointCloud::Facade
