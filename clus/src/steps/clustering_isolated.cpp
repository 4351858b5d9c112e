// What is left in small pieces at the end is mostly the debris of a nearby particle. Each small cluster goes
// to the nearest big one, small neighbours follow it, and the rest gather among themselves. A big cluster
// that hugs a longer one goes to it too. The merged clusters record the source of each blob, so this can be
// undone.

#include "geometry/DisjointSets.h"
#include "steps/common/ClusterLinks.h"
#include "steps/common/Gap.h"
#include "steps/common/Shape.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr int range_cut = 150; ///< wires or time slices
constexpr double length_cut = 200 * mm;

// How near clusters must come to be joined, which also bounds the pairs worth a look.
constexpr double small_to_big_reach = 800 * mm;
constexpr double small_to_small_reach = 50 * mm;
constexpr double gathering_reach = 500 * mm;
constexpr double hugging_reach = 30 * mm;

int widest_range(const uvwt_t& range, const Cluster& cluster)
{
    const auto [nu, nv, nw, nticks] = range;
    return std::max({nu, nv, nw, nticks / cluster.grouping()->get_params().nticks_live_slice});
}

/// Only a piece that is wider than all before it has its length looked at.
bool has_big_piece(const Cluster& cluster)
{
    const std::vector<int> b2id = Separate_2(&cluster, 25 * mm);
    int widest = 0;
    for (int id = 0, npieces = count_components(b2id); id < npieces; ++id) {
        const int range = widest_range(get_uvwt_range(&cluster, b2id, id), cluster);
        if (range <= widest) continue;
        widest = range;
        if (range >= range_cut || get_length(&cluster, b2id, id) >= length_cut) return true;
    }
    return false;
}

/// Small as a whole, or a modest spray of small pieces.
bool is_small(const Cluster& cluster)
{
    const double length = cluster.get_length();
    if (length < length_cut && widest_range(cluster.get_uvwt_range(), cluster) < range_cut) return true;
    return length < 600 * mm && looks_composite(cluster) && !has_big_piece(cluster);
}

const Cluster* nearest_big_cluster(const Cluster& small, const std::vector<Cluster*>& big_clusters,
                                   const BoxTree& big_boxes)
{
    const Cluster* nearest = nullptr;
    double nearest_distance = small_to_big_reach;
    for (const std::size_t position : big_boxes.near(small.bounds(), small_to_big_reach)) {
        const Cluster* big = big_clusters[position];
        const double dis = sampled_distance(*big, small, nearest_distance);
        if (dis < nearest_distance) {
            nearest = big;
            nearest_distance = dis;
        }
    }
    return nearest;
}

void attach_small_clusters(const std::vector<Cluster*>& small_clusters,
                           const std::vector<Cluster*>& big_clusters, ClusterLinks& links)
{
    const auto nearer_than = [&](double limit, std::size_t i, std::size_t j) {
        return sampled_distance(*small_clusters[j], *small_clusters[i], limit) < limit;
    };
    const std::size_t nsmall = small_clusters.size();

    const BoxTree big_boxes = box_tree(big_clusters);
    std::vector<char> attached(nsmall);
    for (std::size_t i = 0; i < nsmall; ++i) {
        const Cluster* big = nearest_big_cluster(*small_clusters[i], big_clusters, big_boxes);
        attached[i] = big != nullptr;
        if (big) links.link(big, small_clusters[i]);
    }

    const BoxTree small_boxes = box_tree(small_clusters);
    small_boxes.for_each_pair_within(small_to_small_reach, [&](std::size_t i, std::size_t j) {
        if (attached[i] == attached[j] || !nearer_than(small_to_small_reach, i, j)) return;
        links.link(small_clusters[i], small_clusters[j]);
        attached[i] = attached[j] = true;
    });

    DisjointSets gathered(nsmall);
    small_boxes.for_each_pair_within(gathering_reach, [&](std::size_t i, std::size_t j) {
        if (attached[i] || attached[j] || gathered.joined(i, j) || !nearer_than(gathering_reach, i, j))
            return;
        links.link(small_clusters[i], small_clusters[j]);
        gathered.join(i, j);
    });
}

/// Whether a cluster touches a longer one and stays near it. A long straight one is a track of its own.
bool hugs(const Cluster& tested, const Cluster& reference)
{
    if (!(sampled_distance(tested, reference, hugging_reach) < hugging_reach)) return false;
    if (tested.get_length() > 600 * mm && tested.get_pca_value(1) / tested.get_pca_value(0) < 0.0015)
        return false;

    constexpr double reach = 160 * mm;
    const double max_outside = std::min(400.0, 0.125 * tested.npoints());
    for (int index = 0, noutside = 0; index < tested.npoints(); ++index) {
        if (reference.get_closest_dis(tested.point(index), reach) > reach && ++noutside > max_outside)
            return false;
    }
    return true;
}

} // namespace

void clustering_isolated(Grouping& live_grouping)
{
    std::vector<Cluster*> small_clusters;
    std::vector<Cluster*> big_clusters;
    for (Cluster* cluster : longest_first(live_grouping))
        (is_small(*cluster) ? small_clusters : big_clusters).push_back(cluster);

    ClusterLinks links(live_grouping);
    attach_small_clusters(small_clusters, big_clusters, links);

    cluster_set_t used_big_clusters;
    links.link_pairs(big_clusters, hugging_reach, [&](const Cluster& first, const Cluster& second) {
        const bool first_is_longer = first.get_length() > second.get_length();
        const Cluster& tested = first_is_longer ? second : first;
        if (used_big_clusters.contains(&tested) || !hugs(tested, first_is_longer ? first : second))
            return false;
        used_big_clusters.insert(&tested);
        return true;
    });
    links.merge("isolated");
}

} // namespace Korvex::PointCloud::Facade
