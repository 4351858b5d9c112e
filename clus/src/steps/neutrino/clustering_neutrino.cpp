// The particles of one interaction leave from one vertex inside the detector, and some leave no charge at
// first.
//
// A cluster that leaves the fiducial volume at most once is a candidate. It is prolonged beyond its ends, and
// joined to any cluster that it then meets at a vertex, unless that one runs right through the detector.

#include "steps/common/ClusterLinks.h"
#include "steps/common/Exits.h"
#include "steps/neutrino/VertexPair.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// Where a cluster leaves the fiducial volume.
class Exits {
public:
    Exits(const Cluster& cluster, const TPCParams& tp)
    {
        const auto [top, bottom] = cluster.get_highest_lowest_points(1);
        const auto [front, back] = cluster.get_front_back_points();
        const auto [earliest, latest] = cluster.get_earliest_latest_points();

        if (top.y() > tp.FV_ymax) m_points.push_back(top);
        if (bottom.y() < tp.FV_ymin) m_points.push_back(bottom);
        const bool through_y = m_points.size() == 2;
        const bool at_front = front.z() > tp.FV_zmax && add_unless_near(m_points, front);
        const bool at_back = back.z() < tp.FV_zmin && add_unless_near(m_points, back);
        const bool at_start = earliest.x() < tp.FV_xmin && add_unless_near(m_points, earliest);
        const bool at_end = latest.x() > tp.FV_xmax && add_unless_near(m_points, latest);
        m_through_going = through_y || (at_front && at_back) || (at_start && at_end);
    }

    std::size_t count() const { return m_points.size(); }
    bool through_going() const { return m_through_going; }

private:
    std::vector<geo_point_t> m_points;
    bool m_through_going = false;
};

/// Charge outside the drift volume did not come at the time of the beam.
bool is_out_of_time(const Cluster& cluster, const TPCParams& tp)
{
    const auto [earliest, latest] = cluster.get_earliest_latest_points();
    return earliest.x() < tp.FV_xmin - tp.FV_xmin_margin || latest.x() > tp.FV_xmax + tp.FV_xmax_margin;
}

/// The cluster nearest to one of `clusters`, if it touches it. Of each pair the later one is sampled.
const Cluster* touched_by(const Cluster* cluster, const std::vector<Cluster*>& clusters)
{
    const Cluster* nearest = nullptr;
    double nearest_distance = VertexPair::touching_distance;
    bool other_is_later = false;
    for (const Cluster* other : clusters) {
        if (other == cluster) {
            other_is_later = true;
            continue;
        }
        const double dis = other_is_later ? sampled_distance(*other, *cluster, nearest_distance)
                                          : sampled_distance(*cluster, *other, nearest_distance);
        if (dis < nearest_distance) {
            nearest = other;
            nearest_distance = dis;
        }
    }
    return nearest;
}

bool is_long_and_vertical(const Cluster& cluster)
{
    return cluster.get_length() > 1500 * mm &&
           degrees(alignment(cluster.get_pca_axis(0), vertical_dir)) > 80_deg;
}

/// The gap from a candidate to a partner within its reach. It is kept as positions, since prolonging the
/// clusters may renumber their points.
std::optional<Gap> gap_within_reach(const Cluster& candidate, const Cluster& partner)
{
    const double reach = candidate.get_length() > 800 * mm ? 100 * mm : 800 * mm;
    if (partner.clearly_farther_than(reach, candidate)) return std::nullopt;

    const auto [on_partner, on_candidate, dis] = partner.get_closest_points(candidate);
    if (dis > reach) return std::nullopt;
    return Gap{candidate.point3d(on_candidate), partner.point3d(on_partner)};
}

/// The weaker the evidence of a pair, the less it may tie to clusters that are attached already.
class Attachments {
public:
    /// Tells whether the pair may be linked, and books it if so.
    bool admit(const Cluster& candidate, const Cluster& partner, MergeType type)
    {
        if (type == MergeType::straight_track) return true;
        if (m_used.contains(&candidate)) return false;

        if (type == MergeType::points_at) {
            m_used.insert(&candidate);
            const double length = partner.get_length();
            if (length < 150 * mm && candidate.get_length() > 2 * length) m_used.insert(&partner);
            return true;
        }
        if (m_used.contains(&partner)) return false;

        if (type == MergeType::prolongations_meet) {
            m_used.insert(&candidate);
            m_used.insert(&partner);
        }
        return true;
    }

private:
    cluster_set_t m_used;
};

/// Prolongs each cluster when it is first needed.
class Prolongations {
public:
    const Prolongation& of(Cluster& cluster)
    {
        const auto known = m_known.find(&cluster);
        return known != m_known.end() ? known->second
                                      : m_known.emplace(&cluster, prolong(cluster)).first->second;
    }

private:
    std::unordered_map<const Cluster*, Prolongation> m_known;
};

} // namespace

void clustering_neutrino(Grouping& live_grouping, int /*num_try*/)
{
    const TPCParams& tp = live_grouping.get_params();
    const std::vector<Cluster*> clusters = longest_first(live_grouping);

    std::vector<std::pair<Cluster*, const Cluster*>> candidates; // each with the cluster that it touches
    std::vector<Cluster*> partners;
    for (Cluster* cluster : clusters) {
        if (cluster->get_length() < 60 * mm || is_out_of_time(*cluster, tp)) continue;
        const Exits exits(*cluster, tp);
        if (exits.count() <= 1) candidates.emplace_back(cluster, touched_by(cluster, clusters));
        if (!exits.through_going()) partners.push_back(cluster);
    }

    ClusterLinks links(live_grouping);
    Prolongations prolongations;
    Attachments attachments;
    for (const auto& [candidate, touched] : candidates) {
        for (Cluster* partner : partners) {
            if (partner == candidate || is_long_and_vertical(*partner)) continue;
            const std::optional<Gap> gap = gap_within_reach(*candidate, *partner);
            if (!gap) continue;

            const std::optional<MergeType> type =
                common_vertex({*candidate, *partner, prolongations.of(*candidate), prolongations.of(*partner),
                               *gap, touched});
            if (type && attachments.admit(*candidate, *partner, *type)) links.link(candidate, partner);
        }
    }
    links.merge();
}

} // namespace Korvex::PointCloud::Facade
