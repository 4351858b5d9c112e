#pragma once

#include "KorvexIface/IAnodeFace.h"
#include "KorvexUtil/Interface.h"

namespace Korvex {

/// The geometry and the readout of one anode.
class IAnodePlane : public IComponent<IAnodePlane> {
public:
    virtual int ident() const = 0;
    virtual const IAnodeFace::vector& faces() const = 0;

    /// The face of that number, or null.
    virtual IAnodeFace::pointer face(int number) const = 0;

    /// The channel of that ident, or null.
    virtual IChannel::pointer channel(int ident) const = 0;
};

} // namespace Korvex
