// Two long clusters are one track when their directions continue each other across the gap between them.
//
// Everything is measured twice, between the centres of charge at the two ends and between the closest points,
// and mostly either measurement may pass a cut. A pair that is nearly straight enough gets a last chance:
// probes are laid along each cluster's extension to see whether the other one lies there.

#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// One angle as measured between the centres and between the closest points.
struct Twice {
    Degrees at_centres;
    Degrees at_tips;

    bool either_below(Degrees limit) const { return at_centres < limit || at_tips < limit; }
    bool both_below(Degrees limit) const { return at_centres < limit && at_tips < limit; }
};

/// What a group of rules makes of a pair.
enum class Verdict { none, probe, join };

/// How a pair lies to the wire planes, and whether that makes it worth a closer look.
class Orientation {
public:
    Orientation(const WireViews& views, const Gap& tips, const Gap& centres, double length_1, double length_2)
    {
        const double width = tips.width();
        const auto off_square = [&](const geo_vector_t& dir) {
            return std::min(alignment(direction_of(tips), dir), alignment(direction_of(centres), dir));
        };
        parallel = off_square(drift_dir) < radians(7.5_deg) && width < 450 * mm && length_1 > 120 * mm &&
                   length_2 > 120 * mm;

        bool prolonged_in_w = false;
        if (parallel) {
            const double nearest = std::min(off_square(views[0].wire_dir()), off_square(views[1].wire_dir()));
            across_wires = nearest < radians(7.5_deg) || (nearest < radians(15_deg) && width < 60 * mm);
        } else {
            const auto prolonged_in = [&](int plane) {
                return views[plane].angle_from_drift(tips.span()) < radians(15_deg) ||
                       views[plane].angle_from_drift(centres.span()) < radians(15_deg);
            };
            prolonged = prolonged_in(0) || prolonged_in(1);
            prolonged_in_w = prolonged_in(2);
        }

        const bool near =
            width <= 150 * mm || (length_1 > 300 * mm && length_2 > 300 * mm && width <= 250 * mm);
        const bool dwarfed_by_gap = parallel && width >= 3 * length_1 && width >= 3 * length_2;
        worth_a_look = !dwarfed_by_gap && (near || across_wires || prolonged || prolonged_in_w);
    }

    static geo_vector_t direction_of(const Gap& gap) { return (gap.span() + never_zero).norm(); }

    bool parallel = false;     ///< the gap lies within the wire planes
    bool across_wires = false; ///< and square to the u or the v wires
    bool prolonged = false;    ///< or else it runs along the drift in the u or the v view
    bool worth_a_look = false;
};

class RegularPair {
public:
    RegularPair(const Cluster& first, const Cluster& second, double length_1, double length_2,
                const Gap& tips, const Gap& centres)
        : m_first(first),
          m_second(second),
          m_length_1(length_1),
          m_length_2(length_2),
          m_width(tips.width()),
          m_centres(centres),
          m_at_centres(crossing_of(centres)),
          m_at_tips(crossing_of(tips))
    {
    }

    bool is_one_track(const Orientation& orientation, bool may_probe) const
    {
        Verdict verdict =
            std::max({touching(), aims_well(m_entry, m_length_2), aims_well(m_exit, m_length_1)});
        if (verdict == Verdict::join) return true;

        if (!orientation.parallel) {
            return verdict == Verdict::probe && may_probe && (orientation.prolonged || m_width < 100 * mm) &&
                   probes_meet();
        }
        if (orientation.across_wires) {
            if (may_probe && is_flat_short_and_roughly_straight()) return true;
            verdict = std::max(verdict, within_planes());
            if (verdict == Verdict::join) return true;
        }
        return ((verdict == Verdict::probe && may_probe) || is_very_flat_and_long()) && probes_meet();
    }

private:
    Crossing crossing_of(const Gap& gap) const
    {
        const Crossing crossing = Crossing::of(gap, m_first, m_second, 300 * mm);
        return {Orientation::direction_of(gap), crossing.dir1.norm(), crossing.dir2.norm()};
    }

    template <typename Measure>
    Twice twice(Measure measure) const
    {
        return {degrees(std::invoke(measure, m_at_centres)), degrees(std::invoke(measure, m_at_tips))};
    }

    /// The tilt with a sign that tells to which side of the wire planes a direction leaves.
    static Degrees signed_tilt(const geo_vector_t& dir)
    {
        return degrees(dir.angle(drift_dir) - right_angle);
    }

    /// By how much the tilt changes from the first cluster to the gap, and from the gap to the second.
    static Degrees entry_kink(const Crossing& c) { return abs(signed_tilt(c.dir1) + signed_tilt(c.span)); }
    static Degrees exit_kink(const Crossing& c) { return abs(signed_tilt(c.dir2) - signed_tilt(c.span)); }

    Degrees bend_cut() const { return m_width < 50 * mm ? 12_deg : m_width < 150 * mm ? 7.5_deg : 5_deg; }

    Degrees parallel_bend_cut() const
    {
        return m_width > 150 * mm ? 15_deg : m_width > 50 * mm ? 30_deg : 60_deg;
    }

    bool short_1() const { return m_length_1 < 120 * mm; }
    bool short_2() const { return m_length_2 < 120 * mm; }
    bool both_long() const { return m_length_1 > 250 * mm && m_length_2 > 250 * mm; }

    /// Across a very narrow gap the direction of the gap itself means little.
    Verdict touching() const
    {
        if (m_width > 30 * mm) return Verdict::none;

        const Degrees tight = 1.5 * bend_cut();
        const Degrees loose = 4.5 * bend_cut();
        if (m_total.either_below(tight) && (m_entry.either_below(loose) || short_1()) &&
            (m_exit.either_below(loose) || short_2())) {
            return Verdict::join;
        }
        const bool promising =
            m_entry.either_below(tight) || m_exit.either_below(tight) || m_total.either_below(tight);
        return promising ? Verdict::probe : Verdict::none;
    }

    /// One cluster aims across the gap at the other.
    Verdict aims_well(const Twice& aim, double other_length) const
    {
        if (!aim.either_below(bend_cut())) return Verdict::none;
        const bool stub_at_hand = other_length < 120 * mm && m_width < 20 * mm;
        if (stub_at_hand || m_total.either_below(bend_cut())) return Verdict::join;

        const bool one_is_short = m_length_1 < 150 * mm || m_length_2 < 150 * mm;
        const bool moderate_gap = m_width > 50 * mm && m_width < 150 * mm;
        return one_is_short && moderate_gap && m_total.either_below(2 * bend_cut()) ? Verdict::join
                                                                                    : Verdict::probe;
    }

    /// Within the wire planes the tilt is measured far better than the direction, so a steady tilt excuses a
    /// bend.
    Verdict within_planes() const
    {
        const auto aims_flat = [&](const Twice& own_tilt, const Twice& kink, const Twice& aim) {
            if (!own_tilt.either_below(5_deg) || !m_gap_tilt.either_below(5_deg) ||
                !kink.either_below(2.5_deg) || !aim.either_below(parallel_bend_cut())) {
                return Verdict::none;
            }
            return m_total.either_below(parallel_bend_cut()) ? Verdict::join : Verdict::probe;
        };
        return std::max({aims_flat(m_tilt_1, m_entry_kink, m_entry), aims_flat(m_tilt_2, m_exit_kink, m_exit),
                         m_width < 50 * mm && both_long() ? Verdict::probe : Verdict::none});
    }

    bool is_flat_short_and_roughly_straight() const
    {
        const WireViews& views = m_first.grouping()->wire_views();
        const auto square_to = [&](int plane) {
            return degrees(alignment(m_at_tips.span, views[plane].wire_dir())) < 5_deg;
        };

        const bool flat = (square_to(0) || square_to(1)) && m_gap_tilt.both_below(5_deg) &&
                          m_tilt_1.either_below(10_deg) && m_tilt_2.either_below(10_deg) &&
                          (m_entry_kink.both_below(5_deg) || m_exit_kink.both_below(5_deg));
        const bool short_enough = m_width < 350 * mm && (m_length_1 < 350 * mm || m_length_2 < 350 * mm);

        // A parallel pair is never short enough to be excused from these.
        return flat && short_enough && m_entry.either_below(60_deg) && m_exit.either_below(60_deg) &&
               m_total.either_below(90_deg);
    }

    bool is_very_flat_and_long() const
    {
        return both_long() && m_tilt_1.either_below(2.5_deg) && m_gap_tilt.either_below(2.5_deg) &&
               m_tilt_2.either_below(2.5_deg);
    }

    bool probes_meet() const
    {
        constexpr double overshoot = 100 * mm;
        return runs_along_extension(m_second, m_centres.from, m_at_centres.dir1, m_centres.width(),
                                    overshoot) ||
               runs_along_extension(m_first, m_centres.to, m_at_centres.dir2, m_centres.width(), overshoot);
    }

    const Cluster& m_first;
    const Cluster& m_second;
    double m_length_1;
    double m_length_2;
    double m_width;
    Gap m_centres;
    Crossing m_at_centres;
    Crossing m_at_tips;

    Twice m_entry = twice(&Crossing::entry_bend);
    Twice m_exit = twice(&Crossing::exit_bend);
    Twice m_total = twice(&Crossing::total_bend);
    Twice m_tilt_1 = twice([](const Crossing& c) { return tilt(c.dir1); });
    Twice m_tilt_2 = twice([](const Crossing& c) { return tilt(c.dir2); });
    Twice m_gap_tilt = twice([](const Crossing& c) { return tilt(c.span); });
    Twice m_entry_kink{entry_kink(m_at_centres), entry_kink(m_at_tips)};
    Twice m_exit_kink{exit_kink(m_at_centres), exit_kink(m_at_tips)};
};

} // namespace

bool Clustering_1st_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut, bool flag_enable_extend)
{
    const std::optional<Gap> tips = gap_narrower_than(length_cut, cluster1, cluster2, length_1, length_2);
    if (!tips) return false;

    const Gap centres = tips->smoothed(cluster1, cluster2, 50 * mm);
    const Orientation orientation(cluster1.grouping()->wire_views(), *tips, centres, length_1, length_2);
    return orientation.worth_a_look && RegularPair(cluster1, cluster2, length_1, length_2, *tips, centres)
                                           .is_one_track(orientation, flag_enable_extend);
}

void clustering_regular(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut,
                        bool flag_enable_extend)
{
    const double min_length = flag_enable_extend ? 150 * mm : 100 * mm;
    std::vector<Cluster*> long_clusters = live_grouping.children();
    std::erase_if(long_clusters, [&](const Cluster* cluster) { return cluster->get_length() < min_length; });

    // No pair is looked at across a gap as wide as the length cut.
    ClusterLinks links(live_grouping);
    links.link_pairs(long_clusters, length_cut, [&](const Cluster& first, const Cluster& second) {
        return Clustering_1st_round(first, second, first.get_length(), second.get_length(), length_cut,
                                    flag_enable_extend);
    });
    links.merge(cluster_connected_dead);
}

} // namespace Korvex::PointCloud::Facade
