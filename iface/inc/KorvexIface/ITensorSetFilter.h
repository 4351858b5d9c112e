#pragma once

#include "KorvexIface/IFunctionNode.h"
#include "KorvexIface/ITensorSet.h"

namespace Korvex {

/// A node from one tensor set to another.
class ITensorSetFilter : public IFunctionNode<ITensorSet, ITensorSet> {
public:
    using pointer = std::shared_ptr<ITensorSetFilter>;

    std::string signature() const override { return typeid(ITensorSetFilter).name(); }
};

} // namespace Korvex
