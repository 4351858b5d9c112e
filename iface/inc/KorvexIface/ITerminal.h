#pragma once

#include "KorvexUtil/Interface.h"

namespace Korvex {

/// A component with work left when the stream has ended, such as closing a file.
class ITerminal : public IComponent<ITerminal> {
public:
    virtual void finalize() = 0;
};

} // namespace Korvex
