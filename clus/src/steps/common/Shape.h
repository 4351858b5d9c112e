#pragma once

#include "KorvexClus/ClusteringSteps.h"

/// What the principal axes say of a cluster's shape.
namespace Korvex::PointCloud::Facade {

/// Whether the second spread is below a fraction of the first: the cluster is a thin, straight line.
inline bool thinner_than(double fraction, const Cluster& cluster)
{
    return cluster.get_pca_value(1) < fraction * cluster.get_pca_value(0);
}

/// Whether the second spread is above a fraction of the first.
inline bool broader_than(double fraction, const Cluster& cluster)
{
    return cluster.get_pca_value(1) > fraction * cluster.get_pca_value(0);
}

/// Whether a cluster is too broad to be a single track.
inline bool looks_composite(const Cluster& cluster)
{
    return JudgeSeparateDec_1(&cluster, drift_dir, cluster.get_length(),
                              cluster.grouping()->get_params().time_slice_width());
}

} // namespace Korvex::PointCloud::Facade
