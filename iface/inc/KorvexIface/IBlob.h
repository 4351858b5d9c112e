#pragma once

#include "KorvexIface/IAnodeFace.h"
#include "KorvexIface/ISlice.h"

namespace Korvex {

/// A region of an anode face that holds charge during one slice.
class IBlob : public IData<IBlob> {
public:
    virtual int ident() const = 0;

    /// The charge.
    virtual float value() const = 0;

    virtual const IAnodeFace::pointer& face() const = 0;
    virtual const ISlice::pointer& slice() const = 0;

    /// The region, in the ray grid of its face.
    virtual const RayGrid::Blob& shape() const = 0;
};

} // namespace Korvex
