#pragma once

#include "KorvexIface/IChannel.h"
#include "KorvexUtil/Pimpos.h"

namespace Korvex {

/// A plane of parallel wires.
class IWirePlane : public IData<IWirePlane> {
public:
    virtual WirePlaneId planeid() const = 0;
    virtual const Pimpos& pimpos() const = 0;

    /// In order of their index.
    virtual const IWire::vector& wires() const = 0;
    virtual const IChannel::vector& channels() const = 0;
};

} // namespace Korvex
