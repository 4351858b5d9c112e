#pragma once

#include "KorvexClus/Facade_Grouping.h"
#include "KorvexIface/IBlobSampler.h"

/// The clouds of the blob nodes. The facades read them by these names and types.
namespace Korvex::Clus {

/// "3d" from the sampler, its views "2dp0" to "2dp2", the "corner"s at both ends of the slice, and "scalar".
/// The sampler must give at least one point, and the auxiliary values of the "stepped" strategy.
PointCloud::Tree::named_pointclouds_t live_blob_clouds(const IBlob::pointer& iblob, int blob_index,
                                                       IBlobSampler& sampler,
                                                       const PointCloud::Facade::Grouping& grouping);

/// "corner", in the plane of the wires, and "scalar". A dead blob has no points.
PointCloud::Tree::named_pointclouds_t dead_blob_clouds(const IBlob& iblob, double tick);

/// The number of whole ticks in a time, cut toward zero.
int slice_index(double time, double tick);

} // namespace Korvex::Clus
