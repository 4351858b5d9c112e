#pragma once

/// The toolkit's base units: millimetres, nanoseconds and radians.
namespace Korvex::units {

inline constexpr double mm = 1;
inline constexpr double cm = 10 * mm;
inline constexpr double m = 1000 * mm;

inline constexpr double ns = 1;
inline constexpr double us = 1000 * ns;

} // namespace Korvex::units
