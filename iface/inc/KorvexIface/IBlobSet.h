#pragma once

#include "KorvexIface/IBlob.h"

namespace Korvex {

class IBlobSet : public IData<IBlobSet> {
public:
    virtual int ident() const = 0;

    /// Entries may be null.
    virtual const IBlob::vector& blobs() const = 0;
};

} // namespace Korvex
