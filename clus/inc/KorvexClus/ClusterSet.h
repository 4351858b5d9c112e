#pragma once

#include "KorvexClus/Facade_Cluster.h"

#include <unordered_map>

namespace Korvex::PointCloud::Facade {

/// A set of clusters that a cluster leaves by being destroyed, so that no later cluster inherits its
/// membership together with its address. It has no order and cannot be walked: walk the grouping and ask.
class cluster_set_t {
public:
    void insert(const Cluster* cluster) { m_members[cluster] = cluster->lifetime(); }
    void erase(const Cluster* cluster) { m_members.erase(cluster); }

    bool contains(const Cluster* cluster) const
    {
        const auto found = m_members.find(cluster);
        return found != m_members.end() && !found->second.expired();
    }

    std::size_t size() const
    {
        return std::ranges::count_if(m_members, [](const auto& member) { return !member.second.expired(); });
    }

private:
    std::unordered_map<const Cluster*, std::weak_ptr<const void>> m_members;
};

} // namespace Korvex::PointCloud::Facade
