#pragma once

namespace Korvex {

/// A range divided into equal bins.
class Binning {
public:
    constexpr Binning(int nbins, double min, double max) : m_nbins(nbins), m_min(min), m_max(max) {}

    constexpr int nbins() const { return m_nbins; }
    constexpr double min() const { return m_min; }
    constexpr double max() const { return m_max; }
    constexpr double binsize() const { return (m_max - m_min) / m_nbins; }

    /// The lower edge of a bin.
    constexpr double edge(int bin) const { return m_min + bin * binsize(); }

private:
    int m_nbins;
    double m_min;
    double m_max;
};

} // namespace Korvex
