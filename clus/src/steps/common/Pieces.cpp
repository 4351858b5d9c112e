// The pieces of a cluster: blobs that touch from slice to slice, and then groups of them that come close.

#include "KorvexClus/ClusteringSteps.h"

#include "facade/Rounding.h"
#include "geometry/DisjointSets.h"
#include "geometry/TimeSlices.h"

namespace Korvex::PointCloud::Facade {

namespace {

void join_touching_blobs(const Cluster& cluster, std::int64_t ticks_per_slice, DisjointSets& pieces)
{
    const auto join = [&](std::size_t a, std::size_t b) { pieces.join(a, b); };
    const TimeSlices time(cluster);
    for (const TimeSlices::Slice& slice : time.slices()) {
        time.link_overlapping(slice, slice, 5, join);

        // The slice after next counts only if no blob at all continues into the next.
        for (const TimeSlices::Slice& later : time.following(slice, ticks_per_slice)) {
            if (time.link_overlapping(slice, later, 2, join)) break;
        }
    }
}

/// Blobs that touch, as one cloud.
struct Run {
    std::size_t first_blob;
    Simple3DPointCloud cloud = {};
    BoundingBox bounds = {};
};

std::vector<Run> runs_of(const Cluster& cluster, const std::vector<int>& labels)
{
    std::vector<Run> runs;
    for (std::size_t blob = 0; blob < labels.size(); ++blob) {
        if (std::cmp_equal(labels[blob], runs.size())) runs.push_back({blob});
        for (const geo_point_t& point : cluster.children()[blob]->points()) {
            runs[labels[blob]].cloud.add(point);
            runs[labels[blob]].bounds.extend(point);
        }
    }
    return runs;
}

} // namespace

std::vector<int> Separate_2(const Cluster* cluster, double dis_cut, std::size_t ticks_per_slice)
{
    DisjointSets pieces(cluster->nchildren());
    join_touching_blobs(*cluster, static_cast<std::int64_t>(ticks_per_slice), pieces);
    std::vector<int> labels = pieces.labels();
    if (count_components(labels) < 2) return labels;

    const std::vector<Run> runs = runs_of(*cluster, labels);
    for (auto a = runs.begin(); a != runs.end(); ++a) {
        for (auto b = std::next(a); b != runs.end(); ++b) {
            if (a->bounds.gap2(b->bounds) > generous_square(dis_cut) ||
                pieces.joined(a->first_blob, b->first_blob))
                continue;
            if (std::get<double>(a->cloud.get_closest_points(b->cloud)) < dis_cut)
                pieces.join(a->first_blob, b->first_blob);
        }
    }
    return pieces.labels();
}

} // namespace Korvex::PointCloud::Facade
