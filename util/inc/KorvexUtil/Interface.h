#pragma once

#include <memory>

namespace Korvex {

/// The common root of all component interfaces, through which a factory hands out what it makes.
class Interface {
public:
    using pointer = std::shared_ptr<Interface>;

    virtual ~Interface() = default;
};

/// The base of the component interface `Type`. A component may implement several.
template <typename Type>
class IComponent : public virtual Interface {
public:
    using pointer = std::shared_ptr<Type>;
};

} // namespace Korvex
