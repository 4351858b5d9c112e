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
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double signal_radius = 6 * mm;
constexpr int dead_wire_range = 1;
constexpr int max_bad_points = 7;

/// The number of points at which a line of `length` is tested, about one every 10 mm. `BadNearEnds` rests on
/// it: the steps of a line at least 340 mm long lie between 9.7 and 10 mm.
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

/// Far more than the rounding of the places of a line's points and of their pitches.
constexpr double place_slack = 1e-3 * mm;

/// The planes that a good point may lack evidence in, of the lines between pieces.
constexpr int allowed_bad = 1;

/// The range of pitches that a plane sees a box at: those of its corners, since a pitch rises or falls with y
/// and with z.
std::array<double, 2> pitches_of(const WireView& view, const BoundingBox& box)
{
    const auto [low, high] = std::minmax(
        {view.pitch_of({0, box.low[1], box.low[2]}), view.pitch_of({0, box.low[1], box.high[2]}),
         view.pitch_of({0, box.high[1], box.low[2]}), view.pitch_of({0, box.high[1], box.high[2]})});
    return {low, high};
}

/// For each piece of a bridging, how many of the first points of every long line that leaves it are bad,
/// whatever the line's other end, for each cell of directions: the faces of a cube, each cut into squares.
///
/// A line of n points from a to b has its point k at a + (b - a) k / n, k steps of L / n from a. For every
/// line of `least_length` or more, a step lies between `shortest_step` and 10 mm, so the point k lies in the
/// piece's box widened by k such steps in any direction of the cell; where fewer than two planes may see any
/// place of that, the point is bad on every such line. The points from 1 to `farthest` steps from either end
/// are all different points of a line so long, so the bad ones near both ends add up.
class BadNearEnds {
public:
    /// The lines at least this long have more than twice `farthest` points.
    static constexpr double least_length = 340 * mm;

    /// Whether boxes whose squared gap is `gap2` lie at least `least_length` apart.
    static bool far_enough(double gap2) { return gap2 >= least_length * least_length; }

    BadNearEnds(const Grouping::sight_t& sight, const WireViews& views) : m_sight(sight), m_views(views) {}

    /// The fewest bad points among the first `farthest` from `from` of any line from it to a point of `to`,
    /// as far as it counts them: `max_bad_points` + 1 stands for any more. Only for boxes at least
    /// `least_length` apart.
    int fewest_bad(const BoundingBox& from, const BoundingBox& to)
    {
        Counts& counts = counts_of(from);
        return fewest_over_cells(from, to,
                                 [&](int face, int u, int v) { return count(counts, from, face, u, v); });
    }

    /// Whether each of the boxes `members`, which lie inside `enclosing`, has `needed` bad points at least
    /// among the first `farthest` from it of any line to a point of `to`, as far as it counts them. Only for
    /// boxes `enclosing` and `to` at least `least_length` apart. The directions from the members lie among
    /// those from `enclosing`, and the fewest of a cell over the members is found once, member by member, as
    /// far as the questions need it.
    bool all_bad_at_least(const BoundingBox& enclosing, std::span<const BoundingBox* const> members,
                          const BoundingBox& to, int needed)
    {
        Group& group = group_of(enclosing, members);
        const int fewest = fewest_over_cells(enclosing, to, [&](int face, int u, int v) {
            const int cell = (face * per_side + u) * per_side + v;
            int fewest_yet = group.fewest[cell];
            std::uint32_t& looked_at = group.looked_at[cell];
            while (fewest_yet >= needed && looked_at < members.size()) {
                fewest_yet =
                    std::min(fewest_yet, count(*group.counts[looked_at], *members[looked_at], face, u, v));
                ++looked_at;
            }
            group.fewest[cell] = static_cast<std::int8_t>(fewest_yet);
            return fewest_yet >= needed ? fewest_yet : 0;
        });
        return fewest >= needed;
    }

private:
    /// The fewest of `count_at(face, u, v)` over the cells of the directions of the lines from a point of
    /// `from` to a point of `to`, down to 0 at most.
    template <typename CountAt>
    static int fewest_over_cells(const BoundingBox& from, const BoundingBox& to, CountAt count_at)
    {
        // The directions of the lines are those of the box of differences b - a.
        std::array<double, 3> low{}, high{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = to.low[axis] - from.high[axis];
            high[axis] = to.high[axis] - from.low[axis];
        }
        int fewest = max_bad_points + 1;
        for (const int face : faces) {
            const auto [a, b, c] = axes_of(face);
            const double sign = face % 2 == 0 ? 1 : -1;
            // On this face a direction's largest component is the one along a, with the face's sign.
            const double w_high = sign > 0 ? high[a] : -low[a];
            // It is at least as large as the others, and its square at least a third of the line's, so it
            // is more than half of `least_length`.
            const double w_low = std::max({sign > 0 ? low[a] : -high[a], least_magnitude(low[b], high[b]),
                                           least_magnitude(low[c], high[c]), least_length / 2});
            if (w_high < w_low) continue;
            const auto [u_first, u_last] = cells_along(low[b], high[b], w_low, w_high);
            const auto [v_first, v_last] = cells_along(low[c], high[c], w_low, w_high);
            for (int u = u_first; u <= u_last; ++u) {
                for (int v = v_first; v <= v_last; ++v) {
                    fewest = std::min(fewest, count_at(face, u, v));
                    if (fewest == 0) return 0;
                }
            }
        }
        return fewest;
    }

    static constexpr int per_side = 8;
    static constexpr int ncells = 6 * per_side * per_side;
    static constexpr int farthest = 16;
    static constexpr std::array faces{0, 1, 2, 3, 4, 5};
    /// A line of L >= `least_length` has steps_of(L) <= L / 10 mm + 1 points, so its steps are at least
    /// 10 mm * L / (L + 10 mm).
    static constexpr double shortest_step = 9.7 * mm;
    static constexpr double longest_step = 10 * mm;
    static constexpr std::int8_t not_counted = -1;

    using Counts = std::array<std::int8_t, ncells>;

    /// The axis of a face, and the two across it.
    static std::array<std::size_t, 3> axes_of(int face)
    {
        const auto a = static_cast<std::size_t>(face / 2);
        return {a, (a + 1) % 3, (a + 2) % 3};
    }

    static double least_magnitude(double low, double high)
    {
        return low > 0 ? low : (high < 0 ? -high : 0.0);
    }

    /// The cells of the part x / w of a face, for x from `low` to `high` and w from `w_low` to `w_high`.
    static std::pair<int, int> cells_along(double low, double high, double w_low, double w_high)
    {
        const std::array parts{low / w_low, low / w_high, high / w_low, high / w_high};
        return {cell_of(std::ranges::min(parts)), cell_of(std::ranges::max(parts))};
    }

    static int cell_of(double part)
    {
        return std::clamp(static_cast<int>(std::floor((part + 1) / 2 * per_side)), 0, per_side - 1);
    }

    /// The smallest and largest products of two ranges.
    static std::pair<double, double> times(std::pair<double, double> one, double low, double high)
    {
        const std::array products{one.first * low, one.first * high, one.second * low, one.second * high};
        return {std::ranges::min(products), std::ranges::max(products)};
    }

    /// The counts of a box, found again by its place and made afresh where another box took that place. The
    /// two boxes asked last are kept at hand: a pair's ends are asked in turn, and one end stays for many
    /// pairs.
    Counts& counts_of(const BoundingBox& box)
    {
        for (std::size_t at = 0; at < m_recent.size(); ++at) {
            Known* const known = m_recent[at];
            if (known && known->first == &box && same(known->second.box, box)) {
                std::swap(m_recent[0], m_recent[at]);
                return known->second.counts;
            }
        }
        auto [at, fresh] = m_counts.try_emplace(&box);
        Entry& entry = at->second;
        if (fresh || !same(entry.box, box)) entry = {box, filled(not_counted)};
        m_recent = {&*at, m_recent[0]};
        return entry.counts;
    }

    struct Group;

    /// What is known of a group, found again by its enclosing box and its members.
    Group& group_of(const BoundingBox& enclosing, std::span<const BoundingBox* const> members)
    {
        auto [at, fresh] = m_groups.try_emplace(&enclosing);
        Group& group = at->second;
        if (fresh || !same(group.box, enclosing) || group.members != members.data() ||
            group.counts.size() != members.size()) {
            group = {.box = enclosing, .members = members.data()};
            for (const BoundingBox* member : members)
                group.counts.push_back(&counts_of(*member));
        }
        return group;
    }

    static bool same(const BoundingBox& one, const BoundingBox& two)
    {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (one.low[axis] != two.low[axis] || one.high[axis] != two.high[axis]) return false;
        }
        return true;
    }

    static Counts filled(std::int8_t value)
    {
        Counts counts;
        counts.fill(value);
        return counts;
    }

    /// The bad points, up to `max_bad_points` + 1, among the first `farthest` of every line of the cell.
    int count(Counts& counts, const BoundingBox& from, int face, int u, int v)
    {
        std::int8_t& known = counts[(face * per_side + u) * per_side + v];
        if (known != not_counted) return known;

        // The unit directions of the cell: (sign, u, v) / sqrt(1 + u^2 + v^2) along the face's axes.
        const auto [a, b, c] = axes_of(face);
        const auto part = [](int cell) { return -1 + 2.0 * cell / per_side; };
        const std::pair u_range{part(u), part(u + 1)};
        const std::pair v_range{part(v), part(v + 1)};
        const double u_most = std::max(std::abs(u_range.first), std::abs(u_range.second));
        const double v_most = std::max(std::abs(v_range.first), std::abs(v_range.second));
        const double u_least = least_magnitude(u_range.first, u_range.second);
        const double v_least = least_magnitude(v_range.first, v_range.second);
        const std::pair inverse_norm{1 / std::sqrt(1 + u_most * u_most + v_most * v_most),
                                     1 / std::sqrt(1 + u_least * u_least + v_least * v_least)};
        std::array<std::pair<double, double>, 3> unit{};
        unit[a] = face % 2 == 0 ? inverse_norm : std::pair{-inverse_norm.second, -inverse_norm.first};
        unit[b] = times(u_range, inverse_norm.first, inverse_norm.second);
        unit[c] = times(v_range, inverse_norm.first, inverse_norm.second);

        int nbad = 0;
        for (int step = 1; step <= farthest && nbad <= max_bad_points; ++step) {
            BoundingBox region;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const auto [near, far] = times(unit[axis], step * shortest_step, step * longest_step);
                region.low[axis] = from.low[axis] + near - place_slack;
                region.high[axis] = from.high[axis] + far + place_slack;
            }
            nbad += !seen_by_enough_planes(region);
        }
        known = static_cast<std::int8_t>(nbad);
        return nbad;
    }

    /// Whether all but `allowed_bad` planes may see a place of the box; false only where fewer can.
    bool seen_by_enough_planes(const BoundingBox& box) const
    {
        int seen = 0;
        for (const int plane : all_planes) {
            const auto [pitch_low, pitch_high] = pitches_of(m_views[plane], box);
            seen += m_sight[plane]->may_see(box.low[0], box.high[0], pitch_low - place_slack,
                                            pitch_high + place_slack);
            if (seen >= nplanes - allowed_bad) return true;
        }
        return false;
    }

    struct Entry {
        BoundingBox box;
        Counts counts;
    };
    using Known = std::pair<const BoundingBox* const, Entry>;

    /// For each cell, the fewest bad points of the first `looked_at` members, `max_bad_points` + 1 for more.
    struct Group {
        BoundingBox box;
        const BoundingBox* const* members = nullptr;
        std::vector<Counts*> counts = {}; ///< of each member
        std::array<std::int8_t, ncells> fewest = filled(max_bad_points + 1);
        std::array<std::uint32_t, ncells> looked_at{};
    };

    const Grouping::sight_t& m_sight;
    const WireViews& m_views;
    std::unordered_map<const BoundingBox*, Entry> m_counts;
    std::unordered_map<const BoundingBox*, Group> m_groups;
    std::array<Known*, 2> m_recent{}; ///< the last asked first
};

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

    /// The bad points near the ends of the pieces' long lines, made at the first question. Only where the
    /// planes can be told.
    BadNearEnds& near_ends()
    {
        if (!m_near_ends) m_near_ends = std::make_unique<BadNearEnds>(*planes(), m_grouping.wire_views());
        return *m_near_ends;
    }

    /// Whether the bad points near the ends are still worth counting: where a view is so crowded that
    /// they tell less than half the pairs asked, a look at the lines between the boxes costs less alone.
    /// The first questions show it: each makes counts for pieces and cells that later ones take again.
    bool near_ends_pay() const
    {
        return m_near_ends_asked < trial_questions || 2 * m_near_ends_told >= m_near_ends_asked;
    }

    /// Whether the trial is over, and the counts have told half the pairs asked at least.
    bool near_ends_paid() const { return m_near_ends_asked >= trial_questions && near_ends_pay(); }

    void count_near_ends(bool told)
    {
        ++m_near_ends_asked;
        m_near_ends_told += told;
    }

private:
    static constexpr std::size_t trial_questions = 4096;

    const Grouping& m_grouping;
    std::unique_ptr<BadNearEnds> m_near_ends;
    std::size_t m_near_ends_asked = 0;
    std::size_t m_near_ends_told = 0;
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
    static constexpr double slack = place_slack;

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

/// Whether both boxes lie near enough for the looks at what the planes may see.
bool within_widest(const BoundingBox& from, const BoundingBox& to)
{
    // The comparisons fail for what is not a number.
    for (const BoundingBox* box : {&from, &to}) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (!(-LinesBetween::widest <= box->low[axis] && box->low[axis] <= box->high[axis] &&
                  box->high[axis] <= LinesBetween::widest))
                return false;
        }
    }
    return true;
}

/// The test of two boxes, which asks the counts near the ends of `sight` first while they pay.
refusal_between_t pair_refusal(const Grouping& grouping, std::shared_ptr<SightOfBridging> sight)
{
    return [&grouping, sight](const BoundingBox& from, const BoundingBox& to) {
        const std::optional<Grouping::sight_t>& planes = sight->planes();
        if (!planes) return false;
        if (!within_widest(from, to)) return false;
        const double gap2 = from.gap2(to);
        if (BadNearEnds::far_enough(gap2) && sight->near_ends_pay()) {
            BadNearEnds& near_ends = sight->near_ends();
            const int near_from = near_ends.fewest_bad(from, to);
            const bool refused =
                near_from > max_bad_points || near_from + near_ends.fewest_bad(to, from) > max_bad_points;
            sight->count_near_ends(refused);
            if (refused) return true;
        }
        // A line between the boxes is as long as their gap at least, and as their farthest corners at most.
        double farthest2 = 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double across = std::max(to.high[axis] - from.low[axis], from.high[axis] - to.low[axis]);
            farthest2 += across * across;
        }
        const int fewest = steps_of(std::sqrt(gap2) * (1 - 1e-9));
        const int most = steps_of(std::sqrt(farthest2) * (1 + 1e-9));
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

} // namespace

LineRefusals unsupported_line_refusals(const Grouping& grouping)
{
    auto sight = std::make_shared<SightOfBridging>(grouping);
    // A group is told refused from the counts near the ends alone, and only where they have been seen to
    // pay: among many charges they tell too few, and a group that spans several boxes is no better told by
    // a look at the lines between.
    const auto toward = [sight](const BoundingBox& from, const BoundingBox& enclosing,
                                std::span<const BoundingBox* const> to) {
        if (!sight->planes() || !within_widest(from, enclosing) || !sight->near_ends_paid()) return false;
        if (!BadNearEnds::far_enough(from.gap2(enclosing))) return false;
        BadNearEnds& near_ends = sight->near_ends();
        const int near_from = near_ends.fewest_bad(from, enclosing);
        return near_from > max_bad_points ||
               near_ends.all_bad_at_least(enclosing, to, from, max_bad_points + 1 - near_from);
    };
    return {.between = pair_refusal(grouping, sight), .toward = toward};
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
