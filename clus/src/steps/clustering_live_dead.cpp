// A track that crosses a dead region is imaged in pieces. So the live clusters that touch one dead cluster
// are compared pair by pair, and joined when they continue each other; the wider the gap, the straighter they
// must be.

#include "steps/common/ClusterLinks.h"
#include "steps/common/DeadContacts.h"
#include "steps/common/Gap.h"

#include <iostream>

namespace Korvex::PointCloud::Facade {

namespace {

/// The direction from the centre of an end into its cluster. The centre may lie so deep inside that the vote
/// comes out backwards, which the direction from the very tip reveals.
geo_vector_t inward_direction(const Cluster& cluster, const geo_point_t& centre, const geo_point_t& tip)
{
    const geo_vector_t dir = cluster.vhough_transform(centre, 300 * mm);
    return dir.angle(cluster.vhough_transform(tip, 300 * mm)) > radians(120_deg) ? -dir : dir;
}

/// The first cluster is never the shorter one.
class PairAtDeadRegion {
public:
    PairAtDeadRegion(const Cluster& first, const Cluster& second, const Gap& gap)
        : m_views(first.grouping()->wire_views()),
          m_length_1(first.get_length()),
          m_length_2(second.get_length()),
          m_width(gap.width())
    {
        const Gap centres = gap.smoothed(first, second, 50 * mm);
        m_crossing = {centres.span(), inward_direction(first, centres.from, gap.from),
                      inward_direction(second, centres.to, gap.to)};
    }

    bool is_one_track() const
    {
        return is_flat_and_near() || looks_straight_in_views() || bends_little_enough();
    }

private:
    std::array<double, 3> tilts() const
    {
        return {tilt(m_crossing.dir1), tilt(m_crossing.span), tilt(m_crossing.dir2)};
    }

    bool is_flat_and_near() const { return std::ranges::max(tilts()) < radians(5_deg) && m_width < 100 * mm; }

    /// Nearly within the wire planes, where directions are poorly measured.
    bool is_parallel() const
    {
        const auto [first, gap, second] = tilts();
        return gap < radians(7.5_deg) && std::min(first, second) < radians(7.5_deg) &&
               first + gap + second < radians(25_deg);
    }

    bool looks_straight_in_views() const
    {
        if (is_parallel()) return m_crossing.looks_straight(m_views, 15_deg, 3);
        if (m_crossing.looks_straight(m_views, 10_deg, 2)) return true;

        // A stub has no direction to speak of, so the long cluster must point at it well.
        return m_length_2 < 60 * mm && m_length_1 > 150 * mm &&
               m_crossing.entry_looks_straight(m_views, 5_deg, 3);
    }

    bool bends_little_enough() const
    {
        struct Limits {
            Degrees aim;
            Degrees total;
        };
        struct Row {
            Limits within_50_mm, within_150_mm, beyond;
        };
        constexpr std::array<Row, 3> by_long_clusters{{
            {{30_deg, 45_deg}, {15_deg, 20_deg}, {5_deg, 10_deg}},
            {{30_deg, 60_deg}, {20_deg, 40_deg}, {10_deg, 15_deg}},
            {{30_deg, 45_deg}, {20_deg, 30_deg}, {10_deg, 15_deg}},
        }};
        const bool long_1 = m_length_1 > 120 * mm;
        const bool long_2 = m_length_2 > 120 * mm;
        const Row& row = by_long_clusters[long_1 + long_2];

        // How well a cluster aims across the gap: the long one if there is just one, else the better.
        const Degrees aim_1 = degrees(m_crossing.entry_bend());
        const Degrees aim_2 = degrees(bend(m_crossing.dir2, -m_crossing.span));
        const Degrees best_aim = std::min(aim_1, aim_2);
        const Degrees aim = long_1 == long_2 ? best_aim : aim_1;
        const Degrees total = degrees(m_crossing.total_bend());

        if (m_width <= 30 * mm && best_aim <= 45_deg && total < 60_deg) return true;
        if (m_width <= 30 * mm && is_parallel() && best_aim <= 90_deg && total < 120_deg) return true;
        if (m_width <= 50 * mm && aim <= row.within_50_mm.aim && total < row.within_50_mm.total) return true;
        if (m_width <= 150 * mm && aim <= row.within_150_mm.aim && total < row.within_150_mm.total)
            return true;
        return aim < row.beyond.aim && total < row.beyond.total;
    }

    const WireViews& m_views;
    double m_length_1;
    double m_length_2;
    double m_width;
    Crossing m_crossing;
};

bool continue_each_other(const Contact& contact, const Cluster& second)
{
    constexpr double max_gap = 600 * mm;
    const Cluster& first = *contact.cluster;
    if (first.clearly_farther_than(max_gap, second)) return false;

    const Gap gap = settle_gap(first.get_closest_point_blob(contact.blob->center_pos()), first, second);
    return gap.width() < max_gap && PairAtDeadRegion(first, second, gap).is_one_track();
}

} // namespace

void clustering_live_dead(Grouping& live_grouping, const Grouping& dead_grouping,
                          cluster_set_t& cluster_connected_dead, int dead_live_overlap_offset)
{
    const auto contacts_by_region = find_contacts(live_grouping, dead_grouping, dead_live_overlap_offset);
    if (contacts_by_region.empty()) {
        std::cerr << "WARNING: clustering_live: empty dead live cluster mapping,"
                  << " ndead=" << dead_grouping.nchildren() << " nlive=" << live_grouping.nchildren() << '\n';
    }

    ClusterLinks links(live_grouping);
    std::set<std::pair<const Cluster*, const Cluster*>> tested_pairs; // every list has the longer one first
    for (const std::vector<Contact>& contacts : contacts_by_region) {
        if (contacts.size() < 2) continue;
        for (auto first = contacts.begin(); first != contacts.end(); ++first) {
            cluster_connected_dead.insert(first->cluster);
            for (auto second = std::next(first); second != contacts.end(); ++second) {
                if (!tested_pairs.emplace(first->cluster, second->cluster).second) continue;
                if (continue_each_other(*first, *second->cluster))
                    links.link(first->cluster, second->cluster);
            }
        }
    }
    links.merge(cluster_connected_dead);
}

} // namespace Korvex::PointCloud::Facade
