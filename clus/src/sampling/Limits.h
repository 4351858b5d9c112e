#pragma once

#include <cstddef>

namespace Korvex::Clus {

/// The most points that an event may get from its sampler, and so a blob too. With the example's sampler an
/// event holds some 1.8 to 2.1 KB a point at its peak, so this keeps it within 4 GB; 200 cosmic rays in one
/// readout give 1.65 million points. Should that cost fall, the bound may rise with it.
inline constexpr std::size_t max_event_points = 1'900'000;

} // namespace Korvex::Clus
