#pragma once

#include "KorvexIface/IData.h"
#include "KorvexUtil/Configuration.h"

#include <cstddef>
#include <string>

namespace Korvex {

/// A dense array of numbers in row-major order.
class ITensor : public IData<ITensor> {
public:
    using shape_t = std::vector<std::size_t>;

    /// The element type as NumPy's kind and size, such as "f8" or "i4".
    virtual std::string dtype() const = 0;
    virtual std::size_t element_size() const = 0;
    virtual const shape_t& shape() const = 0;

    /// The elements, aligned for their type, and the number of their bytes.
    virtual const std::byte* data() const = 0;
    virtual std::size_t size() const = 0;

    /// Its member "datapath" names the tensor within its set.
    virtual const Configuration& metadata() const { return Configuration::nullSingleton(); }
};

} // namespace Korvex
