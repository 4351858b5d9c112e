#pragma once

#include <memory>
#include <vector>

namespace Korvex {

/// The base of the data interface `Type`. Data is shared between components and never changes.
template <typename Type>
class IData {
public:
    using pointer = std::shared_ptr<const Type>;
    using vector = std::vector<pointer>;

    virtual ~IData() = default;
};

} // namespace Korvex
