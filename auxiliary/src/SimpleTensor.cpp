/*
 * Makes sure that a tensor's bytes fill its shape exactly, and refuses shapes whose element count
 * would overflow.
 */
#include "KorvexAux/SimpleTensor.h"

#include "KorvexUtil/Exceptions.h"

#include <limits>

namespace Korvex::Aux {

std::size_t SimpleTensor::element_count(const shape_t& shape)
{
    std::size_t count = 1;
    for (const std::size_t extent : shape) {
        // Dividing before multiplying catches the overflow in advance. An extent of 0 cannot be a
        // divisor, and an empty shape counts as 1 element.
        if (extent != 0 && count > std::numeric_limits<std::size_t>::max() / extent)
            raise<ValueError>("a tensor's shape is too large");
        count *= extent;
    }
    return count;
}

void SimpleTensor::check_size() const
{
    const std::size_t count = element_count(m_shape);
    if (m_bytes.size() % m_type.size != 0 || m_bytes.size() / m_type.size != count)
        raise<ValueError>("a tensor of %d elements of type %s cannot hold %d bytes", count, m_type.code(),
                          m_bytes.size());
}

} // namespace Korvex::Aux
