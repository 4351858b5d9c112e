#pragma once

#include "KorvexIface/IWirePlane.h"
#include "KorvexUtil/RayGrid.h"

namespace Korvex {

/// One side of an anode, with the three wire planes that look into one drift volume.
class IAnodeFace : public IData<IAnodeFace> {
public:
    /// The face number, by which the anode finds it.
    virtual int ident() const = 0;

    /// The planes u, v, w; the last one collects the charge.
    virtual const IWirePlane::vector& planes() const = 0;
    virtual const RayGrid::Coordinates& raygrid() const = 0;
};

} // namespace Korvex
