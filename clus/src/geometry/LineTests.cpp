// Could a track have run along a line? It must have left a signal all along it, except on dead wires and in a
// plane that is known to lose tracks of that orientation.

#include "geometry/Bridging.h"

#include "KorvexClus/Facade_Grouping.h"
#include "facade/Rounding.h"

#include <cmath>
#include <numbers>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double signal_radius = 6 * mm;
constexpr int dead_wire_range = 1;
constexpr int max_bad_points = 7;

/// A line tested about every 10 mm. Its points are numbered from 1, and the last is its far end.
struct Line {
    Line(const geo_point_t& a, const geo_point_t& b)
        : start(a), span(b - a), num_steps(truncated(span.magnitude() / (10 * mm) + 1))
    {
    }

    /// Whether so many bad points condemn the line: many, or most of a short one.
    bool too_many(int nbad, int limit = max_bad_points) const
    {
        return nbad > limit || (nbad > 2 && nbad >= 0.75 * num_steps);
    }

    /// Only the number of bad points counts, not which they are. Those near the ends lie by the charge that
    /// the line would join, so the points are looked at from the middle outwards, where a line that fails
    /// shows it soonest, and only until the rest could not change the verdict.
    template <typename IsBad>
    bool too_many_where(IsBad is_bad) const
    {
        const int middle = num_steps / 2 + 1;
        for (int looked_at = 0, nbad = 0; looked_at < num_steps; ++looked_at) {
            if (!too_many(nbad + num_steps - looked_at)) return false;
            const int step = middle + (looked_at % 2 == 0 ? looked_at / 2 : -(looked_at + 1) / 2);
            if (is_bad(step) && too_many(++nbad)) return true;
        }
        return false;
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
