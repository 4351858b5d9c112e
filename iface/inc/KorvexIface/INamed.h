#pragma once

#include "KorvexUtil/Interface.h"

#include <string>

namespace Korvex {

/// A component that knows its instance name.
class INamed : public IComponent<INamed> {
public:
    virtual void set_name(const std::string& name) = 0;
    virtual std::string get_name() const = 0;
};

} // namespace Korvex
