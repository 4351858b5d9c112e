// Wires see two kinds of track badly and leave them in pieces: a parallel track, which lies within the wire
// planes and arrives all at once, and a prolonged one, which runs along the drift in some plane's view. This
// step joins such pieces over wider gaps and with looser bends than an ordinary track is allowed.

#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// Two substantial clusters are looked at across a gap this wide, even if the length cut is narrower.
constexpr double substantial_reach = 800 * mm;

/// A pair of which neither cluster is this long is never one track.
constexpr double least_leading_length = 100 * mm;

/// The widest gap across which any pair is looked at.
double widest_gap(double length_cut)
{
    return std::max(length_cut, substantial_reach);
}

struct Pair {
    const Cluster& first;
    const Cluster& second;
    double length_1;
    double length_2;
    Gap gap;
    double width = gap.width();

    bool both_longer_than(double length) const { return length_1 > length && length_2 > length; }
    bool either_shorter_than(double length) const { return length_1 < length || length_2 < length; }
    const WireViews& views() const { return first.grouping()->wire_views(); }
    Crossing crossing(double radius) const { return Crossing::of(gap, first, second, radius); }
};

/// The crossing of a pair whose gap and clusters all lie nearly within the wire planes.
std::optional<Crossing> parallel_crossing(const Pair& pair)
{
    const Degrees max_gap_tilt = pair.width > 100 * mm ? 10_deg : pair.width > 30 * mm ? 20_deg : 45_deg;
    if (!pair.both_longer_than(100 * mm) || !(tilt(pair.gap.span()) < radians(max_gap_tilt)))
        return std::nullopt;
    if (!(tilt(pair.gap.smoothed(pair.first, pair.second, 100 * mm).span()) < radians(5_deg)))
        return std::nullopt;

    const Crossing crossing = pair.crossing(600 * mm);
    const auto [flatter, steeper] = std::minmax({tilt(crossing.dir1), tilt(crossing.dir2)});
    if (flatter < radians(5_deg) && steeper < radians(20_deg)) return crossing;
    return std::nullopt;
}

/// A parallel pair is broken where it runs square to the u or the v wires. The two planes' rules differ in
/// detail.
class ParallelPair {
public:
    ParallelPair(const Pair& pair, const Crossing& crossing) : m_pair(pair), m_crossing(crossing) {}

    bool is_one_track(double length_cut) const
    {
        const bool in_reach = m_pair.width < length_cut || m_pair.length_1 + m_pair.length_2 > 1000 * mm;
        return in_reach && m_pair.both_longer_than(150 * mm) && (joins_in_u() || joins_in_v());
    }

private:
    double off_square(int plane) const
    {
        return alignment(m_crossing.span, m_pair.views()[plane].wire_dir());
    }

    bool is_square(double off) const
    {
        return off < radians(7.5_deg) || (off < radians(15_deg) && m_pair.width < 60 * mm);
    }

    bool both_flat() const
    {
        constexpr double five_degrees_of_a_shorter_pi = 0.08726644444444444; // with 3.141592
        return tilt(m_crossing.dir1) < radians(5_deg) && tilt(m_crossing.dir2) < five_degrees_of_a_shorter_pi;
    }

    bool bends_below(Degrees limit) const
    {
        return degrees(std::max({m_crossing.entry_bend(), m_crossing.exit_bend(), m_crossing.total_bend()})) <
               limit;
    }

    bool looks_straight(Degrees limit) const { return m_crossing.looks_straight(m_pair.views(), limit, 2); }

    /// A short piece near by needs no direction when the gap is quite square to the wires.
    bool is_short_piece_near(double off) const
    {
        const bool very_flat = degrees(std::max(tilt(m_crossing.dir1), tilt(m_crossing.dir2))) < 1_deg;
        return (off < radians(5_deg) && m_pair.either_shorter_than(250 * mm) && m_pair.width < 150 * mm) ||
               (off < radians(5_deg) && m_pair.either_shorter_than(500 * mm) && m_pair.width < 200 * mm &&
                very_flat) ||
               (off < radians(2.5_deg) && m_pair.either_shorter_than(600 * mm) && m_pair.width < 150 * mm);
    }

    bool joins_in_u() const
    {
        const double off = off_square(0);
        if (!is_square(off)) return false;
        if (m_pair.width < 30 * mm || is_short_piece_near(off)) return true;

        if (off < radians(2.5_deg) && both_flat()) {
            if (m_pair.either_shorter_than(600 * mm)) return looks_straight(15_deg);
            return m_pair.width < 50 * mm || bends_below(30_deg) || looks_straight(10_deg);
        }
        return (m_pair.width < 200 * mm && bends_below(both_flat() ? 45_deg : 30_deg)) ||
               looks_straight(10_deg);
    }

    bool joins_in_v() const
    {
        const double off = off_square(1);
        if (!is_square(off)) return false;
        if (m_pair.width < 20 * mm || is_short_piece_near(off)) return true;

        if (off < radians(2.5_deg) && both_flat()) return looks_straight(15_deg);
        return bends_below(both_flat() ? 60_deg : 30_deg) || looks_straight(10_deg);
    }

    const Pair& m_pair;
    Crossing m_crossing;
};

/// A prolonged track resumes along its own line, so a wider gap must be straighter.
bool prolonged_track_resumes(const Pair& pair)
{
    if (!(pair.length_1 > 100 * mm || pair.length_2 > 100 * mm)) return false;

    struct Band {
        double max_width;
        Degrees max_bend;
    };
    constexpr std::array bands{Band{50 * mm, 25_deg}, Band{150 * mm, 15_deg}, Band{invalid_dist, 7.5_deg}};

    const Crossing crossing = pair.crossing(600 * mm);
    const double entry = crossing.entry_bend();
    const double exit = crossing.exit_bend();
    if (entry + exit < radians(15_deg) && std::max(entry, exit) < radians(10_deg)) return true;

    // The direction of a short cluster does not count.
    return std::ranges::any_of(bands, [&](const Band& band) {
        return pair.width < band.max_width && (entry < radians(band.max_bend) || pair.length_1 < 100 * mm) &&
               (exit < radians(band.max_bend) || pair.length_2 < 100 * mm);
    });
}

bool ordinary_track_resumes(const Pair& pair)
{
    if (!(pair.width < 50 * mm && pair.both_longer_than(100 * mm))) return false;

    const Crossing crossing = pair.crossing(300 * mm);
    return std::max(crossing.entry_bend(), crossing.exit_bend()) < radians(15_deg);
}

} // namespace

bool Clustering_2nd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut)
{
    if (length_1 < least_leading_length && length_2 < least_leading_length) return false;

    const bool substantial = length_1 + length_2 > 500 * mm && length_1 > 150 * mm && length_2 > 150 * mm;
    const double reach = substantial ? widest_gap(length_cut) : length_cut;
    const std::optional<Gap> gap = gap_narrower_than(reach, cluster1, cluster2, length_1, length_2);
    if (!gap) return false;

    const Pair pair{cluster1, cluster2, length_1, length_2, *gap};
    if (const std::optional<Crossing> crossing = parallel_crossing(pair)) {
        if (pair.width >= 3 * length_1 && pair.width >= 3 * length_2) return false;
        if (ParallelPair(pair, *crossing).is_one_track(length_cut)) return true;
    }
    return pair.views().prolonged(gap->span(), 7.5_deg) ? prolonged_track_resumes(pair)
                                                        : ordinary_track_resumes(pair);
}

void clustering_parallel_prolong(Grouping& live_grouping, cluster_set_t& cluster_connected_dead,
                                 double length_cut)
{
    ClusterLinks links(live_grouping);
    // The pairs of two short clusters, which the test rejects first, are not looked at.
    links.link_pairs_led(
        live_grouping.children(), widest_gap(length_cut),
        [](const Cluster& cluster) { return !(cluster.get_length() < least_leading_length); },
        [&](const Cluster& first, const Cluster& second) {
            return Clustering_2nd_round(first, second, first.get_length(), second.get_length(), length_cut);
        });
    links.merge(cluster_connected_dead);
}

} // namespace Korvex::PointCloud::Facade
