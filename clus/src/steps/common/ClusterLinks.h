#pragma once

#include "KorvexClus/ClusteringSteps.h"

#include "index/BoxTree.h"

#include <algorithm>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

/// A search over the bounding boxes of `clusters`, by their positions in the list.
BoxTree box_tree(const std::vector<Cluster*>& clusters);

/// The pattern of every merging step: link pairs of clusters while the tree stands still, then merge once.
class ClusterLinks {
public:
    explicit ClusterLinks(Grouping& grouping);

    /// A cluster's place among the grouping's children, which settles ties.
    std::size_t position_of(const Cluster* cluster) const { return m_positions.at(cluster); }

    void link(const Cluster* a, const Cluster* b) { m_links.emplace_back(position_of(a), position_of(b)); }

    /// Links each pair of `clusters` that `belong_together`, which is given the earlier of the two first. The
    /// pairs come in order, as from a double loop, but only those whose bounding boxes lie within `reach`:
    /// the test must reject every pair farther apart, whatever it learnt from the pairs before.
    template <typename PairTest>
    void link_pairs(const std::vector<Cluster*>& clusters, double reach, PairTest belong_together)
    {
        box_tree(clusters).for_each_pair_within(reach, [&](std::size_t first, std::size_t second) {
            if (belong_together(*clusters[first], *clusters[second])) link(clusters[first], clusters[second]);
        });
    }

    /// The same for a test that rejects every pair in which neither cluster `may_lead`: of the others, only
    /// those with one that may are looked at, in the same order, so that a crowd of clusters that cannot lead
    /// costs no pairs among themselves.
    template <typename MayLead, typename PairTest>
    void link_pairs_led(const std::vector<Cluster*>& clusters, double reach, MayLead may_lead,
                        PairTest belong_together)
    {
        std::vector<Cluster*> leaders;
        std::vector<std::size_t> place_of_leader;
        std::vector<bool> leads(clusters.size());
        for (std::size_t at = 0; at < clusters.size(); ++at) {
            leads[at] = may_lead(*clusters[at]);
            if (!leads[at]) continue;
            leaders.push_back(clusters[at]);
            place_of_leader.push_back(at);
        }
        const BoxTree all = box_tree(clusters);
        const BoxTree led = box_tree(leaders);
        const auto look_at = [&](std::size_t first, std::size_t second) {
            if (belong_together(*clusters[first], *clusters[second])) link(clusters[first], clusters[second]);
        };
        for (std::size_t first = 0; first < clusters.size(); ++first) {
            const BoundingBox box = clusters[first]->bounds();
            if (leads[first]) {
                for (const std::size_t second : all.near(box, reach, first + 1))
                    look_at(first, second);
                continue;
            }
            const auto later = std::ranges::upper_bound(place_of_leader, first) - place_of_leader.begin();
            for (const std::size_t leader : led.near(box, reach, static_cast<std::size_t>(later)))
                look_at(first, place_of_leader[leader]);
        }
    }

    /// See `merge_clusters`. Pointers to linked clusters are invalid afterwards.
    void merge(cluster_set_t& known_clusters, const std::string& source_array = "") const;

    /// The same for a step that keeps no set.
    void merge(const std::string& source_array = "") const;

private:
    Grouping& m_grouping;
    std::unordered_map<const Cluster*, std::size_t> m_positions;
    std::vector<std::pair<std::size_t, std::size_t>> m_links;
};

/// The clusters from the longest to the shortest; those of equal length stay in child order.
std::vector<Cluster*> longest_first(const Grouping& grouping);

} // namespace Korvex::PointCloud::Facade
