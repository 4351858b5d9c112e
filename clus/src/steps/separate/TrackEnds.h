#pragma once

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::PointCloud::Facade {

/// The two ends of one track inside a cluster.
struct TrackEnds {
    geo_point_t start;
    geo_point_t end;
    std::size_t start_index = 0;
    std::size_t end_index = 0;
};

/// Starts at the most promising of some candidate ends, which must not be empty, and walks along the track
/// found there. A walk that covers little of the cluster's `length` is tried again from the other side.
TrackEnds find_track_ends(const Cluster& cluster, const std::vector<geo_point_t>& candidates, double length);

} // namespace Korvex::PointCloud::Facade
