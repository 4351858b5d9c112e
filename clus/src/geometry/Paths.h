#pragma once

#include "KorvexClus/Facade_Cluster.h"

namespace Korvex::PointCloud::Facade {

/// The cluster's stored path, with evenly spaced points added wherever it jumps farther than `step`.
std::vector<geo_point_t> filled_in_path(const Cluster& cluster, double step);

} // namespace Korvex::PointCloud::Facade
