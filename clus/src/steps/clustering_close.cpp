// Clusters that almost touch belong together, unless they are two tracks that happen to pass each other. What
// tells them apart is whether they meet end to end, how much charge lies at the contact, and whether they are
// in line.

#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double short_length = 120 * mm;

/// The widest gap across which two clusters are said to touch, whatever the length cut.
constexpr double widest_gap = 20 * mm;

/// One cluster's side of a contact.
struct Side {
    Side(const Cluster& cluster, double cluster_length, const geo_point_t& contact,
         const geo_vector_t& inward)
        : length(cluster_length), near(cluster.nnearby(contact, 100 * mm)), all(cluster.npoints())
    {
        std::tie(ahead, behind) = cluster.ndipole(contact, inward, -1);
    }

    /// Whether the points behind the contact are so few that the cluster ends there.
    bool few_behind(double fraction, int count) const { return behind < fraction * ahead || behind <= count; }

    bool is_short() const { return length < short_length; }
    bool is_mostly_near() const { return near > 0.5 * all; }
    bool is_mostly_far() const { return near < 0.5 * all; }
    bool has_near(int count) const { return near > count || near > 0.25 * all; }
    bool is_long_and_faint() const { return length >= 600 * mm && near <= 40; }

    double length;
    int near; ///< points around the contact
    int all;
    int ahead = 0; ///< points on the cluster's own side of the contact, and those beyond it
    int behind = 0;
};

/// The two sides are not treated alike: only the first is forgiven a single point behind.
bool meet_at_open_ends(const Side& one, const Side& two)
{
    if (!(one.length > 250 * mm && two.length > 250 * mm)) return false;
    return (one.few_behind(0.02, 3) && two.few_behind(0.02, 3)) || one.few_behind(0.005, 1) ||
           two.behind < 0.005 * two.ahead;
}

bool are_in_line(const Cluster& first, const Cluster& second, const Gap& centres, const Crossing& at_contact,
                 double width)
{
    const Degrees total = degrees(at_contact.total_bend());
    if (total < 15_deg) return true;
    if (total < 30_deg && degrees(std::max(at_contact.entry_bend(), at_contact.exit_bend())) < 60_deg)
        return true;

    const Crossing at_centres = Crossing::of(centres, first, second, 500 * mm);
    const Degrees smooth_total = degrees(at_centres.total_bend());
    const auto [better, worse] =
        std::minmax({degrees(at_centres.entry_bend()), degrees(at_centres.exit_bend())});
    return smooth_total < 15_deg || (smooth_total < 25_deg && worse < 15_deg) ||
           (width < 6 * mm && better < 45_deg && worse < 90_deg);
}

/// For a pair of which at least one is not short.
bool contact_is_real(const Cluster& first, const Cluster& second, double length_1, double length_2,
                     const Gap& gap, double length_cut)
{
    const Crossing at_contact = Crossing::of(gap, first, second, 500 * mm);
    const Side one(first, length_1, gap.from, at_contact.dir1);
    const Side two(second, length_2, gap.to, at_contact.dir2);
    if (meet_at_open_ends(one, two)) return true;
    if (!(gap.width() < length_cut)) return false;

    // A short cluster belongs to the other one if it lies mostly at the contact.
    for (const auto& [piece, host] : {std::pair(&one, &two), std::pair(&two, &one)}) {
        if (piece->is_short() && piece->is_mostly_near() && host->has_near(50)) return true;
        if (piece->is_short() && piece->is_mostly_far()) return false;
    }
    if (!one.has_near(25) || !two.has_near(25)) return false;

    const Gap centres = gap.smoothed(first, second, 100 * mm);
    if (length_1 < 600 * mm || length_2 < 600 * mm) {
        const bool dense = std::min(one.near, two.near) > 50 && std::max(one.near, two.near) > 75;
        if (gap.span().angle(centres.span()) < (dense ? right_angle : radians(30_deg))) return true;
    }
    return !one.is_long_and_faint() && !two.is_long_and_faint() &&
           are_in_line(first, second, centres, at_contact, gap.width());
}

} // namespace

bool Clustering_3rd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut)
{
    const bool both_short = length_1 < short_length && length_2 < short_length;
    const std::optional<Gap> gap =
        gap_narrower_than(both_short ? 10 * mm : widest_gap, cluster1, cluster2, length_1, length_2);
    if (!gap) return false;
    return both_short || gap->width() < 5 * mm ||
           contact_is_real(cluster1, cluster2, length_1, length_2, *gap, length_cut);
}

void clustering_close(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut)
{
    std::vector<Cluster*> clusters = live_grouping.children();
    std::erase_if(clusters, [](const Cluster* cluster) { return cluster->get_length() < 15 * mm; });

    // A tiny cluster takes one partner only, lest it bridge two tracks.
    cluster_set_t used_clusters;
    ClusterLinks links(live_grouping);
    links.link_pairs(clusters, widest_gap, [&](const Cluster& first, const Cluster& second) {
        if (used_clusters.contains(&first) || used_clusters.contains(&second)) return false;
        if (!Clustering_3rd_round(first, second, first.get_length(), second.get_length(), length_cut))
            return false;

        if (first.get_length() < 50 * mm) {
            used_clusters.insert(&first);
        } else if (second.get_length() < 50 * mm) {
            used_clusters.insert(&second);
        }
        return true;
    });
    links.merge(cluster_connected_dead);
}

} // namespace Korvex::PointCloud::Facade
