// The pieces of a broken track lie on one line, however far apart they are.
//
// The clusters are taken from the longest to the shortest, and each lays probe rows through both its ends. A
// later cluster that all three planes see on the probe rows of one earlier cluster, and that points the same
// way, is joined to it. The joined clusters have better axes than their pieces had, so a second pass compares
// those axes with all others.

#include "KorvexClus/DynamicPointCloud.h"
#include "index/ExtensionProbes.h"
#include "steps/common/Coverage.h"

namespace Korvex::PointCloud::Facade {

namespace {

bool is_flat(const geo_vector_t& dir)
{
    return tilt(dir) < radians(5_deg);
}

/// An end of a cluster and the direction of the track there.
struct End {
    geo_point_t at;
    geo_vector_t dir;
};
using ends_t = std::array<End, 2>;

/// The principal axes of two clusters, as lines.
struct AxisPair {
    AxisPair(const Cluster& first, const Cluster& second)
        : dir1(first.get_pca_axis(0)),
          dir2(second.get_pca_axis(0)),
          between(second.get_center() - first.get_center()),
          miss(ray_length(ray_pitch({first.get_center(), first.get_center() + dir1},
                                    {second.get_center(), second.get_center() + dir2}))),
          summed_length(first.get_length() + second.get_length())
    {
    }

    /// Whether the clusters lie one after the other, and not side by side.
    bool centres_beyond(double divisor) const { return between.magnitude() > summed_length / divisor; }

    geo_vector_t dir1;
    geo_vector_t dir2;
    geo_vector_t between; ///< the centres
    double miss;          ///< the closest approach of the lines
    double summed_length;
};

bool axes_coincide(const Cluster& cluster, const Cluster& cover)
{
    const AxisPair axes(cluster, cover);
    const Degrees angle = degrees(axes.dir1.angle(axes.dir2));
    const auto parallel_within = [&](Degrees limit) { return angle < limit || angle > 180_deg - limit; };

    const Degrees tilt_1 = abs(degrees(axes.dir1.angle(drift_dir)) - 90_deg);
    const Degrees tilt_2 = abs(degrees(axes.dir2.angle(drift_dir)) - 90_deg);
    const bool both_flat = tilt_1 < 5_deg && tilt_2 < 5_deg && tilt_1 + tilt_2 < 6_deg;
    if (parallel_within(both_flat ? 30_deg : 5_deg) && axes.miss < 15 * mm) return true;

    return axes.centres_beyond(3) && ((parallel_within(5_deg) && axes.miss < 25 * mm) ||
                                      (parallel_within(10_deg) && axes.miss < 12 * mm));
}

/// The first pass.
class ProbePass {
public:
    ProbePass(Grouping& grouping, ClusterLinks& links)
        : m_views(grouping.wire_views()),
          m_dead_wires(grouping),
          m_links(links),
          m_all_points(m_views),
          m_clusters(grouping.children().begin(), grouping.children().end()),
          m_probe_rows(m_views, event_bounds(grouping))
    {
        for (const Cluster* cluster : m_clusters)
            m_all_points.add_points(cluster, 0, 6 * mm);
    }

    void visit(const Cluster& cluster)
    {
        const bool is_first = m_ends.empty();
        const ends_t& ends = m_ends[&cluster] = find_ends(cluster);
        const double length = cluster.get_length();

        std::array<bool, 2> extend{};
        for (const int side : {0, 1}) {
            const geo_vector_t& dir = ends[side].dir;
            extend[side] =
                is_first || length >= 150 * mm || tilt(dir) < radians(7.5_deg) || is_prolonged(dir);
        }
        if (!is_first && length < (both_flat(ends) ? 2000 * mm : 1000 * mm)) join_to_cover(cluster, extend);

        for (const int side : {0, 1}) {
            if (extend[side]) lay_probe_rows(cluster, ends[side]);
        }
    }

private:
    static BoundingBox event_bounds(const Grouping& grouping)
    {
        BoundingBox bounds;
        for (const Cluster* cluster : grouping.children()) {
            for (int index = 0; index < cluster->npoints(); ++index)
                bounds.extend(cluster->point3d(index));
        }
        return bounds;
    }

    static bool both_flat(const ends_t& ends) { return is_flat(ends[0].dir) && is_flat(ends[1].dir); }

    bool is_prolonged(const geo_vector_t& dir) const
    {
        return !(tilt(dir) < radians(7.5_deg)) && m_views.prolonged(dir, 7.5_deg);
    }

    ends_t find_ends(const Cluster& cluster) const
    {
        const auto [first, second] = cluster.get_two_extreme_points();
        const geo_vector_t main_dir = second - first;
        if (main_dir.magnitude() > 100 * mm && is_flat(main_dir))
            return {{{first, -main_dir}, {second, main_dir}}};

        geo_vector_t dir1;
        geo_vector_t dir2;
        if (cluster.get_length() > 250 * mm) {
            dir1 = cluster.vhough_transform(first, 800 * mm).norm();
            dir2 = cluster.vhough_transform(second, 800 * mm).norm();

            // Within the wire planes only the drift part of a local direction can be trusted. But the ends of
            // a single long blob are both its centre, and offer nothing better.
            if (first != second) {
                const geo_vector_t along = main_dir.norm();
                if (is_flat(dir1)) dir1 = -geo_vector_t(dir1.x(), along.y(), along.z());
                if (is_flat(dir2)) dir2 = geo_vector_t(dir2.x(), along.y(), along.z());
            }
        } else {
            // A short piece takes its direction from its surroundings too.
            dir1 = m_all_points.vhough_transform(first, 500 * mm);
            dir2 = m_all_points.vhough_transform(second, 500 * mm);
        }
        if (main_dir.dot(dir1) > 0) dir1 = -dir1;
        if (dir1.dot(dir2) > 0) dir2 = -dir2;
        return {{{first, dir1}, {second, dir2}}};
    }

    /// Tracks that the wires see badly have the longest gaps.
    void lay_probe_rows(const Cluster& cluster, const End& end)
    {
        const double range = is_flat(end.dir) || is_prolonged(end.dir) ? 1500 * mm : 500 * mm;
        const auto owner = static_cast<ExtensionProbes::owner_t>(m_links.position_of(&cluster));
        for (const geo_vector_t& dir : {end.dir, -end.dir})
            m_probe_rows.add(owner, ProbeRow(end.at, dir, range, 12 * mm, 7.5_deg));
    }

    Coverage coverage_by_probe_rows(const Cluster& cluster)
    {
        std::vector<geo_point_t> points;
        points.reserve(cluster.npoints());
        for (int index = 0; index < cluster.npoints(); ++index)
            points.push_back(cluster.point3d(index));
        const ExtensionProbes::TopCovers tops = m_probe_rows.top_covers(points, m_dead_wires.under(cluster));

        // Of the covers, only each plane's top is asked about, and among the tops it stays the top. One that
        // tops two planes is added once.
        Coverage coverage(m_links);
        for (const int plane : all_planes)
            coverage.add_unique(plane, tops.unique[plane]);
        for (const auto& top : tops.of_plane) {
            const bool added = top && coverage.covered_by(m_clusters[top->owner]) != plane_counts_t{};
            if (top && !added) coverage.add_new_cover(m_clusters[top->owner], top->owner, top->counts);
        }
        return coverage;
    }

    /// Of the planes' top covers that cover a fair share in every plane, the one that covers most; or null.
    static const Cluster* best_cover(const Coverage& coverage, int npoints)
    {
        const Cluster* best = nullptr;
        for (const int plane : all_planes) {
            const Cluster* candidate = coverage.top_cover(plane);
            const plane_counts_t counts = coverage.covered_by(candidate);
            const int least = std::ranges::min(counts);
            if ((least > 0.33 * npoints || least > 100) && total(counts) > total(coverage.covered_by(best)))
                best = candidate;
        }
        return best;
    }

    /// How well a direction lines up with the better of another cluster's two.
    double alignment_with(const geo_vector_t& dir, const Cluster* other) const
    {
        const ends_t& theirs = m_ends.at(other);
        return std::max(alignment(dir, theirs[0].dir), alignment(dir, theirs[1].dir));
    }

    /// A cluster that lies wholly on another's probe rows lays its own only where they point the same way.
    void join_to_cover(const Cluster& cluster, std::array<bool, 2>& extend)
    {
        const int npoints = cluster.npoints();
        const Coverage coverage = coverage_by_probe_rows(cluster);
        const Cluster* cover = best_cover(coverage, npoints);
        if (!cover) return;

        const ends_t& ends = m_ends.at(&cluster);
        const int ncovered = total(coverage.covered_by(cover));
        const int nunique = total(coverage.unique());
        bool join = false;
        if (ncovered > 0.75 * (3 * npoints) &&
            (nunique < 0.24 * npoints || (nunique < 0.45 * npoints && nunique <= 24))) {
            constexpr double seventy_degrees = 70 * half_turn / 180;
            for (const int side : {0, 1}) {
                const double aligned = alignment_with(ends[side].dir, cover);
                join = join || aligned >= seventy_degrees;
                extend[side] = aligned >= radians(75_deg);
            }
        }
        if (!join && ncovered > 300 && (cluster.get_length() > 250 * mm || cover->get_length() > 250 * mm)) {
            join = axes_coincide(cluster, *cover) || (both_flat(ends) && ncovered > 0.7 * (3 * npoints));
        }
        if (join) m_links.link(&cluster, cover);
    }

    const WireViews& m_views;
    DeadWires m_dead_wires;
    ClusterLinks& m_links;
    DynamicPointCloud m_all_points;
    std::vector<const Cluster*> m_clusters; ///< by position among the children
    ExtensionProbes m_probe_rows;
    std::unordered_map<const Cluster*, ends_t> m_ends;
};

/// The test of the second pass: the axes are parallel, and so is the line between the centres.
bool lie_on_one_line(const Cluster& fresh, const Cluster& other)
{
    const double length_1 = fresh.get_length();
    const double length_2 = other.get_length();
    if (length_2 < 30 * mm || !(length_1 > 250 * mm || length_2 > 250 * mm || length_1 + length_2 > 300 * mm))
        return false;

    const AxisPair axes(fresh, other);
    const Degrees aligned = degrees(alignment(axes.dir1, axes.dir2));
    const Degrees in_line =
        degrees(std::min(alignment(axes.between, axes.dir1), alignment(axes.between, axes.dir2)));
    const bool centres_as_aligned = in_line > 90_deg - 1.5 * (90_deg - aligned);

    if (axes.centres_beyond(3)) {
        if (aligned > 85_deg && centres_as_aligned && axes.miss < 25 * mm) return true;
        if (aligned > 80_deg && in_line > 80_deg && axes.miss < 12 * mm) return true;
    }
    const bool both_long = length_1 > 150 * mm && length_2 > 150 * mm && length_1 + length_2 > 450 * mm;
    return both_long && axes.centres_beyond(2) && aligned > 87_deg && centres_as_aligned &&
           axes.miss < 40 * mm;
}

void join_along_probe_rows(Grouping& grouping, cluster_set_t& new_clusters)
{
    ClusterLinks links(grouping);
    ProbePass pass(grouping, links);
    for (const Cluster* cluster : longest_first(grouping)) {
        if (cluster->npoints() > 0) pass.visit(*cluster);
    }
    links.merge(new_clusters);
}

void join_along_axes(Grouping& grouping, const cluster_set_t& new_clusters)
{
    ClusterLinks links(grouping);
    for (const Cluster* fresh : grouping.children()) {
        if (!new_clusters.contains(fresh)) continue;
        for (const Cluster* other : grouping.children()) {
            if (other != fresh && other->npoints() > 0 && lie_on_one_line(*fresh, *other))
                links.link(other, fresh);
        }
    }
    links.merge();
}

} // namespace

void clustering_connect1(Grouping& live_grouping)
{
    cluster_set_t new_clusters;
    join_along_probe_rows(live_grouping, new_clusters);
    join_along_axes(live_grouping, new_clusters);
}

} // namespace Korvex::PointCloud::Facade
