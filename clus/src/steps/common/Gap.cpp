/*
 * Finds the narrowest gap between two clusters by hopping between nearest points, and tests
 * whether a cluster continues along a line past a gap. Find_Closest_Points takes its seeds from
 * one cluster and lets settle_gap turn each into a locally narrowest gap. Both directions of a hop
 * go through NearestPoints objects that live as long as one search, so later seeds reuse the
 * answers of earlier ones. gap_narrower_than rules out distant pairs before it starts that search.
 */
#include "steps/common/Gap.h"

#include <boost/container_hash/hash.hpp>

#include <iostream>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

namespace {

/// The nearest points of one cluster to the points asked about so far. The hops that start from different
/// seeds soon reach the same points, and a point's nearest stays the same while the cluster does.
class NearestPoints {
public:
    explicit NearestPoints(const Cluster& cluster) : m_cluster(cluster) {}

    const point_blob_t& to(const geo_point_t& point)
    {
        // By their bits, so that only the very same query is answered from memory.
        const auto key = std::bit_cast<key_t>(std::array{point.x(), point.y(), point.z()});
        const auto [known, fresh] = m_known.try_emplace(key);
        if (fresh) known->second = m_cluster.get_closest_point_blob(point);
        return known->second;
    }

private:
    using key_t = std::array<std::uint64_t, 3>;

    // The cluster must outlive this object and stay unchanged, or the remembered blob pointers go
    // stale.
    const Cluster& m_cluster;
    std::unordered_map<key_t, point_blob_t, boost::hash<key_t>> m_known;
};

Gap settle_gap(const point_blob_t& seed, NearestPoints& first, NearestPoints& second, bool flag_print)
{
    constexpr int max_iterations = 100;
    Gap gap{seed.first, {}};
    std::pair<const Blob*, const Blob*> blobs{seed.second, nullptr};
    for (int iteration = 0; seed.second && iteration < max_iterations; ++iteration) {
        const auto previous = blobs;
        // Each hop starts from the end that the other has just written, so these two statements
        // cannot change places.
        std::tie(gap.to, blobs.second) = second.to(gap.from);
        std::tie(gap.from, blobs.first) = first.to(gap.to);
        if (flag_print)
            std::cout << "Forward iter " << iteration << ": " << gap.from << " -> " << gap.to << '\n';
        // Blobs are compared, not points, so moving about within the same two blobs counts as
        // settled.
        if (blobs == previous) break;
    }
    return gap;
}

} // namespace

const std::vector<point_blob_t>& get_strategic_points(const Cluster& cluster)
{
    return cluster.strategic_points();
}

Gap settle_gap(const point_blob_t& seed, const Cluster& first, const Cluster& second, bool flag_print)
{
    NearestPoints nearest_first(first);
    NearestPoints nearest_second(second);
    return settle_gap(seed, nearest_first, nearest_second, flag_print);
}

double Find_Closest_Points(const Cluster& cluster1ref, const Cluster& cluster2ref, double length_1,
                           double length_2, double /*length_cut*/, geo_point_t& p1_save, geo_point_t& p2_save,
                           bool flag_print)
{
    if (cluster1ref.nchildren() == 0 || cluster2ref.nchildren() == 0) {
        raise<ValueError>("Find_Closest_Points: given empty cluster");
    }
    // With lengths 300 and 200 this is true: the seeds come from the second cluster, and gap.from
    // then belongs in p2_save. Equal lengths swap too.
    const bool swapped = !(length_1 < length_2);
    const Cluster& shorter = swapped ? cluster2ref : cluster1ref;
    const Cluster& longer = swapped ? cluster1ref : cluster2ref;

    NearestPoints nearest_shorter(shorter);
    NearestPoints nearest_longer(longer);
    double narrowest = invalid_dist;
    for (const point_blob_t& seed : get_strategic_points(shorter)) {
        const Gap gap = settle_gap(seed, nearest_shorter, nearest_longer, flag_print);
        if (!(gap.width() < narrowest)) continue;

        narrowest = gap.width();
        p1_save = swapped ? gap.to : gap.from;
        p2_save = swapped ? gap.from : gap.to;
        // A gap this small ends the search, so a later seed might still have given a narrower one.
        if (narrowest < 5 * mm) {
            if (flag_print)
                std::cout << "Early exit on forward pass with distance: " << narrowest / units::cm << " cm\n";
            break;
        }
    }
    return narrowest;
}

std::optional<Gap> gap_narrower_than(double limit, const Cluster& first, const Cluster& second,
                                     double length_1, double length_2)
{
    if (first.clearly_farther_than(limit, second)) return std::nullopt;

    Gap gap;
    if (Find_Closest_Points(first, second, length_1, length_2, limit, gap.from, gap.to) < limit) return gap;
    return std::nullopt;
}

bool runs_along_extension(const Cluster& other, const geo_point_t& origin, const geo_vector_t& inward,
                          double gap_width, double overshoot)
{
    constexpr double capture_radius = 15 * mm;
    double nearest = invalid_dist;
    double farthest = -invalid_dist;
    // With a gap of 60 mm and an overshoot of 110 mm, the probes lie from -40 to 160 mm outward
    // from the origin.
    for (double beyond = -100 * mm; beyond <= overshoot; beyond += 20 * mm) {
        const geo_point_t probe = origin - inward * (gap_width + beyond);
        if (!(other.get_closest_dis(probe, capture_radius) < capture_radius)) continue;

        const double depth = -inward.dot(other.get_closest_kvpoint(probe).second - origin);
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
    }
    // If no probe captured anything, the difference is hugely negative, and a single captured
    // point gives 0, so both answer false. Depths of 40 and 80 mm give 40 and answer true.
    return farthest - nearest > 25 * mm;
}

} // namespace Korvex::PointCloud::Facade
