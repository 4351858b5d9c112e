#pragma once

#include "KorvexIface/IChannel.h"

namespace Korvex {

/// The charge that one channel saw in one slice. A dead channel reports a huge uncertainty.
struct Measurement {
    IChannel::pointer channel;
    float value = 0;
    float uncertainty = 0;
};

/// The measurements of one slice, in order of channel ident.
class Activity {
public:
    Activity() = default;

    /// Takes them in any order. A null channel, or one that comes twice, is a `ValueError`.
    explicit Activity(std::vector<Measurement> measurements);

    auto begin() const { return m_measurements.begin(); }
    auto end() const { return m_measurements.end(); }
    std::size_t size() const { return m_measurements.size(); }

    /// The measurement of a channel, or null.
    const Measurement* find(int channel_ident) const;

private:
    std::vector<Measurement> m_measurements;
};

/// A stretch of readout time.
class ISlice : public IData<ISlice> {
public:
    virtual int ident() const = 0;
    virtual double start() const = 0;
    virtual double span() const = 0;
    virtual const Activity& activity() const = 0;
};

} // namespace Korvex
