/*
 * Lays points every 5 mm, out to 750 mm, beyond the ends of a cluster. prolong first takes an
 * Outline of the whole cluster; if that hints at several pieces, look_at_pieces splits the
 * cluster, outlines the biggest piece and joins everything again. The number of pieces helps to
 * decide which of the cluster's own ends are prolonged, and the biggest piece is prolonged from
 * both of its ends. The pieces are gone by then, so all that is needed of them is held by value in
 * Pieces.
 */
#include "steps/neutrino/Prolongation.h"

#include "steps/common/Shape.h"

#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double broad_fraction = 0.022;
constexpr int sparse_count = 75;

/// The two ends of a cluster or of a piece, and its main axis.
struct Outline {
    Outline(const Cluster& cluster, bool smooth_again)
        : center(cluster.get_center()), main_dir(cluster.get_pca_axis(0))
    {
        std::tie(ends[0], ends[1]) = cluster.get_two_extreme_points();
        for (const int side : {0, 1}) {
            // The end moves to the local centre of charge before the direction is taken there, so
            // the direction belongs to the smoothed end.
            if (smooth_again) ends[side] = cluster.calc_ave_pos(ends[side], 50 * mm);
            inward[side] = cluster.vhough_transform(ends[side], 300 * mm);
        }
    }

    geo_point_t beyond(int side, double dis) const { return ends[side] + (-inward[side]).norm() * dis; }

    geo_point_t center;
    geo_vector_t main_dir;
    std::array<geo_point_t, 2> ends;
    std::array<geo_vector_t, 2> inward;
};

/// What a temporary split found.
struct Pieces {
    std::size_t count;
    Outline biggest;
};

bool is_sparse_at(const Cluster& cluster, const geo_point_t& end)
{
    return cluster.nnearby(end, 150 * mm) <= sparse_count;
}

bool seems_in_pieces(const Cluster& cluster, const Outline& outline)
{
    // Without the first condition, a cluster of 75 points or fewer would count as sparse at both
    // ends and be split for its size alone.
    return (cluster.npoints() > sparse_count &&
            (is_sparse_at(cluster, outline.ends[0]) || is_sparse_at(cluster, outline.ends[1]))) ||
           (broader_than(broad_fraction, cluster) && cluster.get_length() > 450 * mm);
}

/// Keeps the rows of the cluster's "perblob" cloud with their blobs, which were regrouped by `b2id`.
void regroup_perblob_rows(Cluster& cluster, const std::vector<int>& b2id)
{
    const auto found = cluster.node()->value.local_pcs().find("perblob");
    // Rows can be matched to blobs only if there is one row for each.
    if (found == cluster.node()->value.local_pcs().end() || found->second.size_major() != b2id.size()) return;

    std::vector<std::size_t> old_rows(b2id.size());
    std::iota(old_rows.begin(), old_rows.end(), 0);
    // For b2id 1, 0, 1, 0 the old rows come out as 1, 3, 0, 2. Being stable, the sort keeps the
    // order within a piece.
    std::ranges::stable_sort(old_rows, {}, [&](std::size_t row) { return b2id[row]; });

    Dataset regrouped;
    for (const std::string& name : found->second.keys()) {
        const Array& array = found->second.at(name);
        std::vector<std::byte> bytes;
        for (const std::size_t row : old_rows)
            std::ranges::copy(array.bytes().subspan(row * array.element_size(), array.element_size()),
                              std::back_inserter(bytes));
        regrouped.add(name, Array(array.type(), bytes));
    }
    found->second = std::move(regrouped);
}

Pieces look_at_pieces(Cluster& cluster, bool smooth_again)
{
    Grouping& grouping = *cluster.grouping();
    const std::vector<int> b2id = Separate_2(&cluster, 25 * mm);
    Cluster* whole = &cluster;
    Grouping::child_group_type sep_clusters = grouping.separate(whole, b2id, false);
    // The emptied cluster must survive the split, because the pieces are put back into it.
    KORVEX_ASSERT(whole != nullptr);

    const Cluster* biggest = std::ranges::max(sep_clusters | std::views::values, {}, &Cluster::npoints);
    const Pieces found{sep_clusters.size(), Outline(*biggest, smooth_again)};

    // The pieces return in the order of their labels, which is the order that regroup_perblob_rows
    // gives the rows.
    for (int j = 0; j < std::ssize(sep_clusters); ++j) {
        cluster.take_children(*sep_clusters.at(j));
        grouping.destroy_child(sep_clusters.at(j));
        KORVEX_ASSERT(sep_clusters.at(j) == nullptr);
    }
    // What was cached before the split follows the old order of the blobs.
    cluster.drop_caches();
    regroup_perblob_rows(cluster, b2id);
    return found;
}

/// An end is not to be trusted when it is a faint tail of a long cluster, or the cluster is a spray of
/// pieces.
bool is_worth_prolonging(const Cluster& cluster, const geo_point_t& end, const std::optional<Pieces>& pieces)
{
    const bool faint_tail = cluster.get_length() > 600 * mm && is_sparse_at(cluster, end);
    const bool spray = pieces && pieces->count > 3 && broader_than(broad_fraction, cluster);
    return !faint_tail && !spray;
}

} // namespace

Prolongation prolong(Cluster& cluster)
{
    const double length = cluster.get_length();
    const bool smooth_again = length > 250 * mm;
    const Outline own(cluster, smooth_again);
    std::optional<Pieces> pieces;
    if (seems_in_pieces(cluster, own)) pieces = look_at_pieces(cluster, smooth_again);

    const std::array prolonged{is_worth_prolonging(cluster, own.ends[0], pieces),
                               is_worth_prolonging(cluster, own.ends[1], pieces)};
    const geo_point_t center = pieces ? pieces->biggest.center : own.center;
    const geo_vector_t axis = pieces ? pieces->biggest.main_dir : own.main_dir.norm();

    Prolongation result{{}, own.inward};
    for (int step = 1; step <= 150; ++step) {
        const double dis = step * 5 * mm;
        for (const int side : {0, 1}) {
            if (prolonged[side]) result.cloud.add(own.beyond(side, dis));
        }
        for (const int side : {0, 1}) {
            if (pieces) result.cloud.add(pieces->biggest.beyond(side, dis));
            // This is reached only by a cluster longer than 600 mm with 75 points or fewer, both
            // of whose ends are faint. Its ends themselves go in, so that the cloud is not empty
            // for a closest-point search.
            if (!pieces && !prolonged[0] && !prolonged[1]) result.cloud.add(own.ends[side]);
        }
        if (length >= 600 * mm) continue;

        // The local directions of a short cluster are poor, so its main axis is prolonged too.
        for (const geo_point_t& end : own.ends) {
            // The sign keeps each end on its own side of the centre: at a distance of 5 mm, an end
            // at 90 mm gives 95 and one at -80 mm gives -85.
            const double along = (end - center).dot(axis);
            result.cloud.add(center + axis * (along > 0 ? along + dis : along - dis));
        }
    }
    return result;
}

} // namespace Korvex::PointCloud::Facade
