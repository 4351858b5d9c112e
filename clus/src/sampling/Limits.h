#pragma once

#include <cstddef>

namespace Korvex::Clus {

/// The most points that an event may get from its sampler, and so a blob too. The steps hold some 1.6 to
/// 2.6 KB for each point, so this keeps an event well within 4 GB, while 200 cosmic rays in one readout
/// give 1.65 million points with the example's sampler.
inline constexpr std::size_t max_event_points = 2'000'000;

} // namespace Korvex::Clus
