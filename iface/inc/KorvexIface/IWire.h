#pragma once

#include "KorvexIface/IData.h"
#include "KorvexIface/WirePlaneId.h"
#include "KorvexUtil/Point.h"

namespace Korvex {

/// One sense wire.
class IWire : public IData<IWire> {
public:
    /// The wire's position in its plane, counted along the pitch.
    virtual int index() const = 0;
    virtual WirePlaneId planeid() const = 0;

    /// The ident of the channel that reads it.
    virtual int channel() const = 0;

    /// Its two ends.
    virtual const Ray& ray() const = 0;
};

} // namespace Korvex
