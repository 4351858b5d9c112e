/*
 * Puts a slice's measurements in order of channel ident once, on construction, so that each lookup
 * can be a binary search.
 */
#include "KorvexIface/ISlice.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>

namespace Korvex {

namespace {

int ident_of(const Measurement& measurement)
{
    return measurement.channel->ident();
}

} // namespace

Activity::Activity(std::vector<Measurement> measurements) : m_measurements(std::move(measurements))
{
    // Comes first, because the ordering below reads idents through the channel pointers.
    if (std::ranges::any_of(m_measurements, [](const Measurement& one) { return !one.channel; }))
        raise<ValueError>("a measurement has no channel");
    if (!std::ranges::is_sorted(m_measurements, {}, ident_of))
        std::ranges::sort(m_measurements, {}, ident_of);

    // Relies on the sort, which makes equal idents neighbours.
    const auto twice = std::ranges::adjacent_find(m_measurements, {}, ident_of);
    if (twice != m_measurements.end())
        raise<ValueError>("channel %d is measured twice in one slice", ident_of(*twice));
}

const Measurement* Activity::find(int channel_ident) const
{
    const auto found = std::ranges::lower_bound(m_measurements, channel_ident, {}, ident_of);
    // The bound may be a larger ident: 25 among 10, 20 and 30 gives 30.
    return found != m_measurements.end() && ident_of(*found) == channel_ident ? &*found : nullptr;
}

} // namespace Korvex
