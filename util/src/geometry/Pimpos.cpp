/*
 * Turns a pitch into the wire interval that holds it and an impact number counted from the middle
 * of that interval.
 */
#include "KorvexUtil/Pimpos.h"

#include <cmath>
#include <limits>

namespace Korvex {

std::pair<int, int> Pimpos::closest(double pitch) const
{
    using limits = std::numeric_limits<int>;
    constexpr int impacts_per_wire = 10;

    const double position = pitch / m_spacing;
    // Written so that NaN is caught too; casting such values to int would be undefined.
    if (!(std::abs(position) < limits::max())) return {position > 0 ? limits::max() : limits::min(), 0};

    const double wire = std::floor(position);
    // Position 3.27 gives wire 3 and floor(-0.23 * 10 + 0.5) = -2.
    const double impact = std::floor((position - wire - 0.5) * impacts_per_wire + 0.5);
    return {static_cast<int>(wire), static_cast<int>(impact)};
}

} // namespace Korvex
