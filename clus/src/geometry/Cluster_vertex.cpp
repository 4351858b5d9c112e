// Two judgements on a cluster: is a point a vertex, and do pieces lie outside the drift volume?

#include "KorvexClus/Facade_Grouping.h"

namespace Korvex::PointCloud::Facade {

namespace {

/// One track through a point, as the planes would see it: a line that gives way to the cluster within a cone.
Multi2DPointCloud single_track_through(const Cluster& cluster, const geo_point_t& centre,
                                       const geo_vector_t& dir)
{
    constexpr double sin_18_deg = 0.30901698927825527;
    Multi2DPointCloud track(cluster.grouping()->wire_views());
    for (int step = 0; step < 40; ++step) {
        const auto add = [&](const geo_point_t& on_line) {
            const geo_point_t nearest = cluster.get_closest_kvpoint(on_line).second;
            const bool gives_way = distance(nearest, on_line) < std::max(sin_18_deg * 5 * mm * step, 18 * mm);
            track.add(gives_way ? nearest : on_line);
        };
        add(centre + dir * (5 * mm * step));
        if (step > 0) add(centre - dir * (5 * mm * step));
    }
    return track;
}

/// Close to the track in two planes, and not far from it in the third.
bool lies_on(const Multi2DPointCloud& track, const geo_point_t& point)
{
    int nclose = 0;
    for (const int plane : all_planes) {
        const auto [index, dis] = track.get_closest_2d_dis(point, plane, 24 * mm);
        if (index < 0) return false;
        if (dis <= 15 * mm) ++nclose;
    }
    return nclose >= 2;
}

/// How a cluster's points lie against two limits in x.
struct DriftCensus {
    DriftCensus(const Cluster& cluster, double low_limit, double high_limit)
    {
        for (const Blob* blob : cluster.children()) {
            for (const geo_point_t& point : blob->points()) {
                if (point.x() < low_limit) {
                    ++outside;
                    last_below = std::max(last_below, point.x());
                } else if (point.x() > high_limit) {
                    ++outside;
                    first_above = std::min(first_above, point.x());
                } else {
                    ++inside;
                }
            }
        }
    }

    int inside = 0;
    int outside = 0;
    double last_below = -invalid_dist;
    double first_above = invalid_dist;
};

} // namespace

bool Cluster::judge_vertex(geo_point_t& p_test, double asy_cut, double occupied_cut) const
{
    p_test = calc_ave_pos(p_test, 30 * mm);
    const geo_vector_t dir = vhough_transform(p_test, 150 * mm);

    // Tracks start here when the charge lies to one side.
    const auto [ahead, behind] = ndipole(p_test, dir, 250 * mm);
    if (ahead + behind == 0) return false;
    if (std::abs(ahead - behind) / static_cast<double>(ahead + behind) > asy_cut) return true;

    // Tracks meet here when a single one does not account for the charge around.
    const Multi2DPointCloud track = single_track_through(*this, p_test, dir.norm());
    int total = 0;
    int occupied = 0;
    for (int index = 0; index < npoints(); ++index) {
        if (!(distance(point3d(index), p_test) < 150 * mm)) continue;
        ++total;
        if (lies_on(track, point3d(index))) ++occupied;
    }
    return occupied < total * occupied_cut;
}

std::vector<int> Cluster::examine_x_boundary(double low_limit, double high_limit) const
{
    const DriftCensus census(*this, low_limit, high_limit);
    if (!(census.inside * 0.075 > census.outside)) return {};

    constexpr double min_gap = 10 * mm;
    const bool detached_below = census.last_below < low_limit - min_gap && census.last_below > -1e8;
    const bool detached_above = census.first_above > high_limit + min_gap && census.first_above < 1e8;
    if (!detached_below && !detached_above) return {};

    constexpr int below = 1, body = 2, above = 3;
    const auto group_of = [&](const std::vector<geo_point_t>& points) {
        if (points.empty()) return body;
        if (points.front().x() < low_limit) return detached_below ? below : body;
        return points.front().x() > high_limit && detached_above ? above : body;
    };
    std::vector<int> groups;
    for (const Blob* blob : children())
        groups.push_back(group_of(blob->points()));
    return groups;
}

} // namespace Korvex::PointCloud::Facade
