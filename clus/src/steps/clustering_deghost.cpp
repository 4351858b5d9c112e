// Three views of two real tracks can also be combined into a third that is not there: a ghost. It has no
// activity of its own, since each plane sees it on top of something real or on dead wires.
//
// So the clusters are taken from the longest to the shortest and compared, plane by plane, with those saved
// so far. One that shows enough activity of its own is saved. One that does not is joined to the cluster that
// covers it, if that is near, and removed otherwise.

#include "KorvexClus/DynamicPointCloud.h"
#include "steps/common/Coverage.h"
#include "steps/common/Gap.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// What the saved clusters look like in the three planes.
class SavedPicture {
public:
    /// `npoints`: of all the clusters that may be saved, whose points then all join the picture.
    SavedPicture(const WireViews& views, bool use_ctpc, std::size_t npoints)
        : m_points(views), m_skeletons(views), m_use_ctpc(use_ctpc)
    {
        m_points.reserve(npoints);
    }

    /// A short cluster has no skeleton, except that the very first one stands in for its own.
    void save(const Cluster& cluster, bool is_first)
    {
        constexpr double path_step = 6 * mm;
        m_points.add_points(&cluster, 0, path_step);
        if (cluster.get_length() > 300 * mm && cluster.npoints() > 0) {
            cluster.construct_skeleton(m_use_ctpc);
            m_skeletons.add_points(&cluster, 1, path_step);
        } else if (is_first) {
            m_skeletons.add_points(&cluster, 0, path_step);
        }
    }

    /// The cluster that a plane sees right at a point, or else the one whose skeleton passes near; or null.
    const Cluster* cover_of(const geo_point_t& point, int plane) const
    {
        const Cluster* cover =
            std::get<const Cluster*>(m_points.get_closest_2d_point_info(point, plane, 4 * mm));
        return cover ? cover
                     : std::get<const Cluster*>(m_skeletons.get_closest_2d_point_info(point, plane, 24 * mm));
    }

private:
    DynamicPointCloud m_points;
    DynamicPointCloud m_skeletons;
    bool m_use_ctpc;
};

/// A cluster is saved, or else joined to its partner, or removed for want of one.
struct Fate {
    bool saved = false;
    const Cluster* partner = nullptr;
};

/// One cluster compared with the saved ones.
class Suspect {
public:
    Suspect(const Cluster& cluster, const SavedPicture& picture, const DeadWires& dead_wires,
            const ClusterLinks& order)
        : m_cluster(cluster), m_npoints(cluster.npoints()), m_coverage(order)
    {
        const auto is_dead_at = dead_wires.under(cluster);
        for (int index = 0; index < m_npoints && !is_plainly_real(); ++index) {
            for (const int plane : all_planes) {
                if (is_dead_at(index, plane)) {
                    ++m_dead[plane];
                } else if (const Cluster* cover = picture.cover_of(cluster.point3d(index), plane)) {
                    m_coverage.add_covered(plane, cover);
                } else {
                    m_coverage.add_unique(plane);
                }
            }
        }
    }

    Fate fate() const
    {
        if (!has_own_activity() && nunique() <= 500) return {.partner = if_near(cover_in_all_planes())};

        const bool mostly_covered = nunique() / (nvisible() + 1e-9) < 0.15;
        if (mostly_covered && m_cluster.get_length() < 250 * mm) {
            const Cluster* cover = top_cover_of_two_planes();
            const double share = total(m_coverage.covered_by(cover)) / (3.0 * m_npoints + 1e-9);
            if (share > 0.25) return {.partner = if_near(cover)};
        }
        return {.saved = true};
    }

private:
    /// Each pair of planes, with the third.
    static constexpr std::array<std::array<int, 3>, 3> plane_pairs{{{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}};

    int nunique() const { return total(m_coverage.unique()); }
    int nvisible() const { return 3 * m_npoints - total(m_dead); }
    int nvisible(int plane) const { return m_npoints - m_dead[plane]; }

    bool is_plainly_real() const { return nunique() >= 0.24 * m_npoints && nunique() > 25; }

    bool has_own_activity() const
    {
        const plane_counts_t& unique = m_coverage.unique();
        const bool in_one_plane = std::ranges::any_of(all_planes, [&](int plane) {
            return unique[plane] > 0.1 * nvisible(plane) &&
                   (unique[plane] > 0.1 * m_npoints || unique[plane] > 8);
        });
        const bool overall =
            nunique() > 0.05 * nvisible() && (nunique() >= 0.15 * m_npoints || nunique() > 8);

        // A little activity of its own is not believed if some plane sees next to none of it.
        const bool lopsided = nunique() < 0.24 * m_npoints && std::ranges::min(unique) < 0.02 * m_npoints;
        return (in_one_plane || overall) && !lopsided;
    }

    /// The cluster that covers nearly all of two planes, if the third plane agrees or is blind.
    const Cluster* cover_in_all_planes() const
    {
        for (const auto [a, b, third] : plane_pairs) {
            const Cluster* cover = m_coverage.top_cover(a);
            const plane_counts_t counts = m_coverage.covered_by(cover);
            if (cover == m_coverage.top_cover(b) && counts[a] > 0.8 * nvisible(a) &&
                counts[b] > 0.8 * nvisible(b)) {
                return counts[third] > 0.65 * nvisible(third) || nvisible(third) == 0 ? cover : nullptr;
            }
        }
        return nullptr;
    }

    const Cluster* top_cover_of_two_planes() const
    {
        for (const auto [a, b, third] : plane_pairs) {
            const Cluster* cover = m_coverage.top_cover(a);
            if (cover && cover == m_coverage.top_cover(b)) return cover;
        }
        return nullptr;
    }

    const Cluster* if_near(const Cluster* cover) const
    {
        constexpr double reach = 200 * mm;
        return cover && sampled_distance(m_cluster, *cover, reach) < reach ? cover : nullptr;
    }

    const Cluster& m_cluster;
    int m_npoints;
    plane_counts_t m_dead{};
    Coverage m_coverage;
};

} // namespace

void clustering_deghost(Grouping& live_grouping, bool use_ctpc, double length_cut)
{
    const DeadWires dead_wires(live_grouping);
    const std::vector<Cluster*> clusters = longest_first(live_grouping);
    std::size_t npoints = 0;
    for (const Cluster* cluster : clusters)
        npoints += cluster->npoints();
    SavedPicture picture(live_grouping.wire_views(), use_ctpc, npoints);
    ClusterLinks links(live_grouping);
    std::vector<Cluster*> ghosts;

    for (Cluster* cluster : clusters) {
        const bool is_first = cluster == clusters.front();
        const bool is_safe = is_first || (length_cut != 0 && cluster->get_length() >= length_cut);
        const Fate fate =
            is_safe ? Fate{.saved = true} : Suspect(*cluster, picture, dead_wires, links).fate();
        if (fate.saved) {
            picture.save(*cluster, is_first);
        } else if (fate.partner) {
            links.link(cluster, fate.partner);
        } else {
            ghosts.push_back(cluster);
        }
    }

    links.merge();
    for (Cluster* ghost : ghosts)
        live_grouping.destroy_child(ghost);
}

} // namespace Korvex::PointCloud::Facade
