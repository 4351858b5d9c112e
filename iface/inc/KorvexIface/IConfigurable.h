#pragma once

#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/Interface.h"

namespace Korvex {

/// A component with settings.
class IConfigurable : public IComponent<IConfigurable> {
public:
    /// Some of the component's keys, with their present values.
    virtual Configuration default_configuration() const { return {}; }

    virtual void configure(const Configuration& cfg) = 0;
};

} // namespace Korvex
