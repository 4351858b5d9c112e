// Long clusters look beyond their ends for pieces that continue them. There are four ways in which a track is
// broken, and a mode for each: it ran along the drift, it ran within the wire planes, it just has a gap, or
// it met a dead region. A short piece is given to one long cluster only.

#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double probe_overshoot = 180 * mm;

/// Across a dead region a long piece is looked for this far away, even if the length cut is shorter.
constexpr double long_piece_reach = 800 * mm;

/// A short piece that continues a track is looked for twice as far away as a long one.
double short_piece_reach(double length_cut)
{
    return 2 * length_cut;
}

/// The gap from a point to the nearest point of a cluster, unless it is `limit` or wider or the cluster has
/// no points.
std::optional<Gap> gap_to(const Cluster& cluster, const geo_point_t& point, double limit)
{
    if (!(cluster.get_closest_dis(point, limit) < limit)) return std::nullopt;
    return Gap{point, cluster.get_closest_kvpoint(point).second};
}

/// Whether one cluster lies along the other's extension, for a pair that touches or of which both are long.
bool either_extends_into_other(const Cluster& first, const Cluster& second, double length_1, double length_2,
                               const Gap& gap)
{
    const auto direction = [](const Cluster& cluster, const geo_point_t& end, double length) {
        const bool local = cluster.nnearby(end, 300 * mm) > 50 && length < 1200 * mm;
        return cluster.vhough_transform(end, local ? 300 * mm : 800 * mm);
    };
    const Gap centres = gap.smoothed(first, second, 50 * mm);

    // Either cluster may extend into the other. The second is asked first: it is mostly the shorter, so fewer
    // points vote for its direction, and where it decides, the first's is not needed.
    const geo_vector_t dir2 = direction(second, centres.to, length_2);
    if (dir2.angle(centres.span()) < right_angle &&
        runs_along_extension(first, centres.to, dir2, centres.width(), probe_overshoot)) {
        return true;
    }
    const geo_vector_t dir1 = direction(first, centres.from, length_1);
    return dir1.angle(centres.span()) > right_angle &&
           runs_along_extension(second, centres.from, dir1, centres.width(), probe_overshoot);
}

/// Whether two planes see the long cluster aim across the gap, and the other one go on straight.
/// A piece too short to have a direction need only be aimed at more closely.
bool aims_at_piece(const Crossing& crossing, const WireViews& views, double length_2)
{
    return crossing.entry_looks_straight(views, 10_deg, 2) &&
           ((length_2 < 80 * mm && crossing.entry_looks_straight(views, 5_deg, 2)) ||
            crossing.exit_looks_straight(views, 10_deg, 2));
}

/// A short piece farther off is accepted only where the wires are known to lose a track.
bool short_piece_continues(const Cluster& first, const Cluster& second, double length_2, const Gap& gap)
{
    const WireViews& views = first.grouping()->wire_views();
    const Degrees gap_tilt = degrees(tilt(gap.span()));
    const bool parallel = gap_tilt < 5_deg;
    const bool prolonged = !parallel && (degrees(views[0].angle_from_drift(gap.span())) < 7.5_deg ||
                                         degrees(views[1].angle_from_drift(gap.span())) < 7.5_deg);
    if (!parallel && !prolonged) return false;

    const auto direction = [&](const Cluster& cluster, const geo_point_t& end) {
        const bool local = prolonged && cluster.nnearby(end, 150 * mm) > 30;
        return cluster.vhough_transform(end, local ? 150 * mm : 600 * mm);
    };
    // The piece's direction comes from its few points; the long cluster's, from many, is sought only when the
    // piece's leaves the pair a chance.
    const geo_vector_t dir2 = direction(second, gap.to);
    const Degrees exit = degrees(dir2.angle(gap.span()));
    const auto exit_within = [&](Degrees max_exit, double stub_length) {
        return exit < max_exit || (length_2 < stub_length && abs(exit - 90_deg) > 30_deg);
    };

    if (parallel) {
        constexpr double shorter_right_angle = 1.570796; // one digit fewer than elsewhere
        const auto is_flat = [&](const geo_vector_t& dir) {
            return std::abs(dir.angle(drift_dir) - shorter_right_angle) < radians(10_deg);
        };
        if (!is_flat(dir2) || !exit_within(45_deg, 120 * mm)) return false;
        const geo_vector_t dir1 = direction(first, gap.from);
        return is_flat(dir1) && degrees(bend(dir1, gap.span())) < 30_deg;
    }
    const bool bends_little = exit_within(25_deg, 150 * mm);
    // Only a piece too short to have a direction can be aimed at whatever its own direction.
    const bool may_be_aimed_at =
        gap_tilt > 7.5_deg && (length_2 < 80 * mm || views.parallel(dir2, gap.span(), 10_deg, 2));
    if (!bends_little && !may_be_aimed_at) return false;

    const Crossing crossing{gap.span(), direction(first, gap.from), dir2};
    return (bends_little && degrees(crossing.entry_bend()) < 25_deg) ||
           (gap_tilt > 7.5_deg && aims_at_piece(crossing, views, length_2));
}

/// A pair on two sides of a dead region. The closest points may be a poor guide there, so each cluster may
/// also look along its own direction for a better place on the other.
class AcrossDeadRegion {
public:
    AcrossDeadRegion(const Cluster& first, const Cluster& second, double length_2, const Gap& gap)
        : m_first(first), m_second(second), m_length_2(length_2), m_gap(gap)
    {
    }

    bool is_one_track(int ntries) const
    {
        const Gap centres = m_gap.smoothed(m_first, m_second, 50 * mm);
        const double radius = ntries == 1 ? 200 * mm : 800 * mm;
        const End end_2{centres.to, m_second.vhough_transform(centres.to, radius)};
        const bool only_try = m_length_2 < 150 * mm || (m_length_2 > 1500 * mm && m_gap.width() < 150 * mm);
        // Where the other cluster's direction already rules out the only try, the long cluster's, voted for
        // by many more points, is not sought.
        if (only_try && !exit_leaves_a_chance(centres.from, end_2)) return false;

        const End end_1{centres.from, m_first.vhough_transform(centres.from, radius)};
        if (lines_up(end_1, end_2)) return true;
        if (only_try) return false;

        if (const auto found = ntries > 1 ? look_ahead(end_1, m_second) : std::nullopt) {
            if (lines_up(end_1, *found)) return true;
            if (is_steep(end_1.at, found->at) && runs_into(end_1, m_second, *found)) return true;
        }
        const auto found = ntries > 2 ? look_ahead(end_2, m_first) : std::nullopt;
        return found && (lines_up(*found, end_2) ||
                         (is_steep(found->at, end_2.at) && runs_into(end_2, m_first, *found)));
    }

private:
    struct End {
        geo_point_t at;
        geo_vector_t inward;
    };

    std::optional<End> look_ahead(const End& end, const Cluster& other) const
    {
        const auto [point, dis] = other.get_closest_point_along_vec(
            end.at, -end.inward.norm(), 2 * m_gap.width(), 50 * mm, 15_deg, 100 * mm);
        if (!(dis < 1000 * mm)) return std::nullopt;

        const geo_point_t centre = other.calc_ave_pos(point, 50 * mm);
        return End{centre, other.vhough_transform(centre, 800 * mm)};
    }

    static bool is_steep(const geo_point_t& from, const geo_point_t& to)
    {
        return degrees(tilt(from - to)) > 7.5_deg;
    }

    bool lines_up(const End& end_1, const End& end_2) const
    {
        const WireViews& views = m_first.grouping()->wire_views();
        const Crossing crossing{end_2.at - end_1.at + never_zero, end_1.inward, end_2.inward};
        if (is_steep(end_1.at, end_2.at) &&
            (aims_at_piece(crossing, views, m_length_2) ||
             (m_length_2 < 150 * mm && crossing.entry_looks_straight(views, 7.5_deg, 2)))) {
            return true;
        }

        const Degrees entry = degrees(crossing.entry_bend());
        const Degrees exit = degrees(crossing.exit_bend());
        const Degrees total = degrees(crossing.total_bend());
        if (m_length_2 <= 100 * mm) return entry < 15_deg && (exit < 60_deg || m_length_2 < 50 * mm);
        return (entry < 15_deg && exit < 15_deg && total < 25_deg) ||
               (total < 10_deg && entry + exit < 45_deg && m_gap.width() < 50 * mm);
    }

    /// Whether `lines_up` can hold for some direction at `from`, given the second end. A bend may fall short
    /// of 0 by the rounding of pi, hence the degree to spare where two bends are added.
    bool exit_leaves_a_chance(const geo_point_t& from, const End& end_2) const
    {
        const WireViews& views = m_first.grouping()->wire_views();
        const geo_vector_t span = end_2.at - from + never_zero;
        const Degrees exit = degrees(end_2.inward.angle(span));
        if (is_steep(from, end_2.at) &&
            (m_length_2 < 150 * mm || views.parallel(end_2.inward, span, 10_deg, 2))) {
            return true;
        }
        if (m_length_2 <= 100 * mm) return m_length_2 < 50 * mm || exit < 60_deg;
        return exit < 15_deg || (m_gap.width() < 50 * mm && exit < 46_deg);
    }

    static bool runs_into(const End& end, const Cluster& other, const End& found)
    {
        const double width = distance(end.at, found.at);
        return width < 300 * mm && runs_along_extension(other, end.at, end.inward, width, probe_overshoot);
    }

    const Cluster& m_first;
    const Cluster& m_second;
    double m_length_2;
    Gap m_gap;
};

/// One call of the step.
class Extension {
public:
    Extension(Grouping& grouping, double length_cut)
        : m_grouping(grouping),
          m_boxes(box_tree(grouping.children())),
          m_links(grouping),
          m_length_cut(length_cut)
    {
    }

    void along_drift(const Cluster& cluster)
    {
        const auto [earliest, latest] = cluster.get_earliest_latest_points();
        for (const geo_point_t& end : {earliest, latest}) {
            const geo_vector_t inward = cluster.vhough_transform(end, 600 * mm);
            if (!m_grouping.wire_views().prolonged(inward, 5_deg)) continue;
            // A piece is looked for no farther from the end than the length cut.
            attach(cluster, around(end), m_length_cut, 100 * mm, [&](const Cluster& other) {
                return Clustering_4th_prol(cluster, other, other.get_length(), end, inward, m_length_cut);
            });
        }
    }

    void within_planes(const Cluster& cluster)
    {
        const auto extend_from = [&](const geo_point_t& extreme, std::optional<double> used_up_below) {
            const geo_point_t end = cluster.calc_ave_pos(extreme, 50 * mm);
            const geo_vector_t inward = cluster.vhough_transform(end, 1000 * mm);
            if (!(tilt(inward) < radians(5_deg))) return;
            // A piece is looked for no farther from the end than the length cut.
            attach(cluster, around(end), m_length_cut, used_up_below, [&](const Cluster& other) {
                return Clustering_4th_para(cluster, other, cluster.get_length(), other.get_length(), end,
                                           inward, m_length_cut);
            });
        };
        const auto [highest, lowest] = cluster.get_highest_lowest_points();
        extend_from(highest, 150 * mm);
        extend_from(lowest, std::nullopt);
    }

    void from_ends(const Cluster& cluster)
    {
        const point_pair_t in_y = cluster.get_highest_lowest_points();
        const point_pair_t in_x = cluster.get_earliest_latest_points();
        const point_pair_t& ends = ray_length(in_y) > ray_length(in_x) ? in_y : in_x;
        // Whatever the end, no piece is looked for farther away than a short one.
        attach(cluster, cluster.bounds(), short_piece_reach(m_length_cut), 100 * mm,
               [&](const Cluster& other) {
                   const auto continues = [&](const geo_point_t& end) {
                       return Clustering_4th_reg(cluster, other, cluster.get_length(), other.get_length(),
                                                 end, m_length_cut);
                   };
                   return continues(ends.first) || continues(ends.second);
               });
    }

    void across_dead_regions(const Cluster& cluster, double length_2_cut, int num_dead_try)
    {
        m_used.insert(&cluster);
        // No piece is looked for farther away than a long one.
        attach(cluster, cluster.bounds(), std::max(m_length_cut, long_piece_reach), 100 * mm,
               [&](const Cluster& other) {
                   return other.get_length() >= length_2_cut &&
                          Clustering_4th_dead(cluster, other, cluster.get_length(), other.get_length(),
                                              m_length_cut, num_dead_try);
               });
    }

    const ClusterLinks& links() const { return m_links; }

private:
    static BoundingBox around(const geo_point_t& point) { return {point, point}; }

    /// Links every free cluster that `continues` this one, and uses up those shorter than `used_up_below`.
    /// Without such a length, every cluster counts as free and stays so. Only the clusters within `reach` of
    /// the box `near` are asked: the test must reject every cluster farther away.
    template <typename Test>
    void attach(const Cluster& cluster, const BoundingBox& near, double reach,
                std::optional<double> used_up_below, Test continues)
    {
        for (const std::size_t position : m_boxes.near(near, reach)) {
            const Cluster* other = m_grouping.children()[position];
            if (other == &cluster || (used_up_below && m_used.contains(other)) || !continues(*other))
                continue;
            m_links.link(&cluster, other);
            if (used_up_below && other->get_length() < *used_up_below) m_used.insert(other);
        }
    }

    const Grouping& m_grouping;
    BoxTree m_boxes; ///< of the grouping's children
    ClusterLinks m_links;
    double m_length_cut;
    cluster_set_t m_used;
};

} // namespace

bool Clustering_4th_prol(const Cluster& /*cluster_1*/, const Cluster& cluster_2, double length_2,
                         const geo_point_t& earliest_p, const geo_vector_t& dir_earlp, double length_cut)
{
    const std::optional<Gap> gap = gap_to(cluster_2, earliest_p, length_cut);
    if (!gap) return false;

    const Degrees aim = degrees(bend(gap->span(), dir_earlp));
    const bool on_line = aim < 3_deg || aim > 177_deg || gap->width() * std::sin(radians(aim)) < 60 * mm;
    if (!on_line) return false;

    const geo_vector_t dir = cluster_2.vhough_transform(gap->to, 600 * mm);
    if (length_2 < 100 * mm && alignment(dir, dir_earlp) > radians(30_deg)) return true;
    return degrees(bend(dir, dir_earlp)) < 5_deg || degrees(dir.angle(dir_earlp)) < 5_deg;
}

bool Clustering_4th_para(const Cluster& /*cluster_1*/, const Cluster& cluster_2, double /*length_1*/,
                         double /*length_2*/, const geo_point_t& earliest_p, const geo_vector_t& dir_earlp,
                         double length_cut)
{
    const std::optional<Gap> gap = gap_to(cluster_2, earliest_p, length_cut);
    return gap && runs_along_extension(cluster_2, earliest_p, dir_earlp, gap->width(), probe_overshoot);
}

bool Clustering_4th_reg(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                        const geo_point_t& p1, double length_cut)
{
    const bool short_piece = length_2 < 400 * mm;
    const double reach = short_piece ? short_piece_reach(length_cut) : length_cut;
    if (cluster_1.clearly_farther_than(reach, cluster_2)) return false;

    const geo_point_t p2 = cluster_2.get_closest_kvpoint(p1).second;
    const Gap gap{cluster_1.get_closest_kvpoint(p2).second, p2};
    const bool touching = gap.width() < 30 * mm;

    // Two long tracks that touch far from the end merely cross.
    if (touching && distance(p1, p2) > 150 * mm && length_1 > 800 * mm && length_2 > 800 * mm) return false;

    if (gap.width() < length_cut && (!short_piece || touching)) {
        return either_extends_into_other(cluster_1, cluster_2, length_1, length_2, gap);
    }
    return gap.width() < reach && short_piece_continues(cluster_1, cluster_2, length_2, gap);
}

bool Clustering_4th_dead(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         double length_cut, int num_dead_try)
{
    const double reach = length_2 > 500 * mm ? std::max(length_cut, long_piece_reach) : length_cut;
    const std::optional<Gap> gap = gap_narrower_than(reach, cluster_1, cluster_2, length_1, length_2);
    return gap && num_dead_try > 0 &&
           AcrossDeadRegion(cluster_1, cluster_2, length_2, *gap).is_one_track(num_dead_try);
}

void clustering_extend(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, int flag,
                       double length_cut, int num_try, double length_2_cut, int num_dead_try)
{
    const double length_1_cut = (flag == 1 ? 200 * mm : 400 * mm) + num_try * (100 * mm);

    Extension extension(live_grouping, length_cut);
    for (const Cluster* cluster : live_grouping.children()) {
        if (!(cluster->get_length() > length_1_cut)) continue;
        if (flag == 1) extension.along_drift(*cluster);
        if (flag == 2) extension.within_planes(*cluster);
        if (flag == 3) extension.from_ends(*cluster);
        if (flag == 4 && cluster_connected_dead.contains(cluster)) {
            extension.across_dead_regions(*cluster, length_2_cut, num_dead_try);
        }
    }
    extension.links().merge(cluster_connected_dead);
}

} // namespace Korvex::PointCloud::Facade
