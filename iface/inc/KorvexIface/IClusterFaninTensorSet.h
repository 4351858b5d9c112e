#pragma once

#include "KorvexIface/ICluster.h"
#include "KorvexIface/IFaninNode.h"
#include "KorvexIface/ITensorSet.h"

namespace Korvex {

/// A node from the imaging clusters of one event to a tensor set.
class IClusterFaninTensorSet : public IFaninNode<ICluster, ITensorSet, 0> {
public:
    using pointer = std::shared_ptr<IClusterFaninTensorSet>;

    std::string signature() const override { return typeid(IClusterFaninTensorSet).name(); }
};

} // namespace Korvex
