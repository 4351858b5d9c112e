#pragma once

#include "KorvexIface/IBlobSet.h"
#include "KorvexIface/IFunctionNode.h"
#include "KorvexIface/ITensorSet.h"

namespace Korvex {

/// A node from a set of blobs to the tensors of their sample points.
class IBlobSampling : public IFunctionNode<IBlobSet, ITensorSet> {
public:
    using pointer = std::shared_ptr<IBlobSampling>;

    std::string signature() const override { return typeid(IBlobSampling).name(); }
};

} // namespace Korvex
