#pragma once

#include "KorvexIface/IBlob.h"
#include "KorvexUtil/Interface.h"
#include "KorvexUtil/PointCloudDataset.h"

#include <tuple>

namespace Korvex {

/// A service that turns a blob into points.
class IBlobSampler : public IComponent<IBlobSampler> {
public:
    /// The blob's points, and auxiliary values about the blob as a whole. `blob_index` is the caller's own
    /// number for the blob.
    virtual std::tuple<PointCloud::Dataset, PointCloud::Dataset> sample_blob(const IBlob::pointer& blob,
                                                                             int blob_index) = 0;
};

} // namespace Korvex
