#pragma once

#include "KorvexIface/ITensor.h"

namespace Korvex {

/// The tensors of one event.
class ITensorSet : public IData<ITensorSet> {
public:
    virtual int ident() const = 0;
    virtual const Configuration& metadata() const = 0;
    virtual const ITensor::vector& tensors() const = 0;
};

} // namespace Korvex
