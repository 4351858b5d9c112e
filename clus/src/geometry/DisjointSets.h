#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Numbered items, joined pair by pair into groups: connected components without a graph.
class DisjointSets {
public:
    explicit DisjointSets(std::size_t nitems) : m_parent(nitems)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }

    void join(std::size_t a, std::size_t b)
    {
        const auto [lower, higher] = std::minmax({first_of_group(a), first_of_group(b)});
        m_parent[higher] = lower;
    }

    bool joined(std::size_t a, std::size_t b) { return first_of_group(a) == first_of_group(b); }

    /// The group's first item stands for the group.
    std::size_t first_of_group(std::size_t item)
    {
        while (m_parent[item] != item)
            item = m_parent[item] = m_parent[m_parent[item]];
        return item;
    }

    /// Each item's group. Groups are numbered in the order of their first item.
    std::vector<int> labels() const
    {
        std::vector<int> label(m_parent.size());
        int ngroups = 0;
        for (std::size_t item = 0; item < label.size(); ++item)
            label[item] = m_parent[item] == item ? ngroups++ : label[m_parent[item]];
        return label;
    }

private:
    std::vector<std::size_t> m_parent; ///< never after the item itself
};

} // namespace Korvex::PointCloud::Facade
