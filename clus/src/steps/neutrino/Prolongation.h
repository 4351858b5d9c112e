#pragma once

#include "KorvexClus/ClusteringSteps.h"

namespace Korvex::PointCloud::Facade {

/// Where a cluster would go if it were longer.
struct Prolongation {
    /// Points laid out beyond the ends, none of the cluster's own.
    Simple3DPointCloud cloud;

    /// The directions from the two ends into the cluster.
    std::array<geo_vector_t, 2> inward;
};

/// A cluster that seems to be in pieces is split for a moment, to prolong its biggest piece as well. It keeps
/// its place and its blobs, but has them in the order of the pieces afterwards, so its point indices change.
Prolongation prolong(Cluster& cluster);

} // namespace Korvex::PointCloud::Facade
