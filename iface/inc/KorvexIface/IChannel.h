#pragma once

#include "KorvexIface/IWire.h"

namespace Korvex {

/// One channel of the readout, which may be attached to several wires.
class IChannel : public IData<IChannel> {
public:
    virtual int ident() const = 0;
    virtual const IWire::vector& wires() const = 0;
};

} // namespace Korvex
