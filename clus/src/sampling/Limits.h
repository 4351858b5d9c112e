#pragma once

#include "KorvexUtil/Units.h"

#include <cstddef>

namespace Korvex::Clus {

/// The most points that an event may get from its sampler, and so a blob too: what keeps an event with the
/// example's sampler within 4 GB at its peak, and more than the busiest readouts give. Should the cost of a
/// point fall, the bound may rise with it.
inline constexpr std::size_t max_event_points = 1'900'000;

/// How far from the origin a point may lie: an anode spans at most this much, and trees hold nothing further.
inline constexpr double max_position = 1000 * units::m;

/// How far from 0 the event files' slices may begin.
inline constexpr double max_slice_time = 1e9 * units::ns;

/// The speed of light. Faster than that, nothing drifts.
inline constexpr double max_drift_speed = 299.792458 * units::mm / units::ns;

} // namespace Korvex::Clus
