#pragma once

#include "steps/common/ClusterLinks.h"

#include <numeric>

namespace Korvex::PointCloud::Facade {

/// The dead wires of the three planes.
class DeadWires {
public:
    DeadWires(const dead_winds_t& u, const dead_winds_t& v, const dead_winds_t& w) : m_planes{&u, &v, &w} {}

    /// Those of the face that the event is on.
    explicit DeadWires(const Grouping& grouping)
    {
        for (const int plane : all_planes)
            m_planes[plane] = &grouping.get_dead_winds(grouping.get_params().face, plane);
    }

    const dead_winds_t& operator[](int plane) const { return *m_planes[plane]; }

    /// Which of a cluster's points lie on a dead wire, by point index and plane.
    auto under(const Cluster& cluster) const
    {
        return [this, &wires = cluster.wire_indices(), &xs = cluster.points()[0]](int index, int plane) {
            return is_dead(*m_planes[plane], wires[plane][index], xs[index]);
        };
    }

private:
    std::array<const dead_winds_t*, nplanes> m_planes{};
};

using plane_counts_t = std::array<int, nplanes>;

inline int total(const plane_counts_t& counts)
{
    return std::reduce(counts.begin(), counts.end());
}

/// How many of one cluster's points each plane sees on top of each other cluster, and how many on top of
/// none.
class Coverage {
public:
    explicit Coverage(const ClusterLinks& order) : m_order(order) {}

    void add_unique(int plane, int count = 1) { m_unique[plane] += count; }
    const plane_counts_t& unique() const { return m_unique; }

    void add_covered(int plane, const Cluster* cover, int count = 1)
    {
        auto found = std::ranges::find(m_covers, cover, &Cover::cluster);
        if (found == m_covers.end()) found = m_covers.insert(found, {cover, m_order.position_of(cover), {}});
        found->counts[plane] += count;
    }

    /// A cover that was not added before, at its `position` among the children, with the points that it
    /// covers in each plane.
    void add_new_cover(const Cluster* cover, std::size_t position, const plane_counts_t& counts)
    {
        m_covers.push_back({cover, position, counts});
    }

    plane_counts_t covered_by(const Cluster* cover) const
    {
        const auto found = std::ranges::find(m_covers, cover, &Cover::cluster);
        return found == m_covers.end() ? plane_counts_t{} : found->counts;
    }

    /// The cluster that covers most points in a plane, the earlier child among equals; null if none covers
    /// any.
    const Cluster* top_cover(int plane) const
    {
        const auto top = std::ranges::min_element(m_covers, {}, [&](const Cover& cover) {
            return std::pair(-cover.counts[plane], cover.position);
        });
        return top != m_covers.end() && top->counts[plane] > 0 ? top->cluster : nullptr;
    }

private:
    struct Cover {
        const Cluster* cluster;
        std::size_t position; ///< among the children
        plane_counts_t counts;
    };

    const ClusterLinks& m_order;
    std::vector<Cover> m_covers;
    plane_counts_t m_unique{};
};

} // namespace Korvex::PointCloud::Facade
