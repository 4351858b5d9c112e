#pragma once

#include "KorvexUtil/Point.h"
#include "KorvexUtil/Units.h"

#include <array>
#include <cmath>
#include <compare>

/// The vocabulary in which all steps speak of directions. Charge drifts along x; the wire planes span y,
/// which is up, and z, the beam.
namespace Korvex::PointCloud::Facade {

using geo_point_t = Point;
using geo_vector_t = Vector;
using units::mm;

inline constexpr geo_vector_t drift_dir{1, 0, 0};
inline constexpr geo_vector_t vertical_dir{0, 1, 0};
inline constexpr geo_vector_t beam_dir{0, 0, 1};

/// The thresholds of the steps rest on these two literals, not on the exact pi.
inline constexpr double half_turn = 3.1415926;
inline constexpr double right_angle = 1.5707963;

/// An angle in degrees. A plain double is in radians, and the two do not compare without a conversion.
struct Degrees {
    double value = 0;

    constexpr auto operator<=>(const Degrees&) const = default;
    constexpr Degrees operator+(Degrees other) const { return {value + other.value}; }
    constexpr Degrees operator-(Degrees other) const { return {value - other.value}; }
    friend constexpr Degrees operator*(double factor, Degrees angle) { return {factor * angle.value}; }
    friend Degrees abs(Degrees angle) { return {std::abs(angle.value)}; }
};

consteval Degrees operator""_deg(long double value)
{
    return {static_cast<double>(value)};
}

consteval Degrees operator""_deg(unsigned long long value)
{
    return {static_cast<double>(value)};
}

constexpr double radians(Degrees angle)
{
    return angle.value / 180 * half_turn;
}

constexpr Degrees degrees(double angle)
{
    return {angle / half_turn * 180};
}

/// How far two directions are from perpendicular: 0 when they are, a right angle when they lie along one
/// line.
inline double alignment(const geo_vector_t& a, const geo_vector_t& b)
{
    return std::abs(a.angle(b) - right_angle);
}

/// How far a direction rises out of the wire planes: 0 within them, a right angle along the drift.
inline double tilt(const geo_vector_t& dir)
{
    return alignment(dir, drift_dir);
}

/// The bend of a track that leaves one place along `a` and along `b`: 0 when they are opposite.
inline double bend(const geo_vector_t& a, const geo_vector_t& b)
{
    return half_turn - a.angle(b);
}

inline constexpr int nplanes = 3;

/// The planes u, v and w, for loops.
inline constexpr std::array<int, nplanes> all_planes{0, 1, 2};

/// What one wire plane sees: the drift coordinate, and the pitch coordinate across its wires.
class WireView {
public:
    explicit WireView(double wire_angle) : m_cos(std::cos(wire_angle)), m_sin(std::sin(wire_angle)) {}

    geo_vector_t wire_dir() const { return {0, m_cos, m_sin}; }
    double pitch_of(const geo_point_t& point) const { return m_cos * point.z() - m_sin * point.y(); }
    std::array<double, 2> project(const geo_point_t& point) const { return {point.x(), pitch_of(point)}; }

    /// The angle between two directions as this plane sees them.
    double angle_between(const geo_vector_t& a, const geo_vector_t& b) const
    {
        return geo_vector_t(a.x(), 0, pitch_of(a)).angle({b.x(), 0, pitch_of(b)});
    }

    /// The angle between a direction and the drift axis as this plane sees it. When it is small, a track
    /// stays on the same few wires for a long time and its signal is easily lost: it is prolonged.
    double angle_from_drift(const geo_vector_t& dir) const
    {
        const geo_vector_t transverse{0, dir.y(), dir.z()};
        const double across_wires = transverse.magnitude() * std::sin(transverse.angle(wire_dir()));
        return geo_vector_t(std::abs(dir.x()), across_wires, 0).angle(drift_dir);
    }

private:
    double m_cos;
    double m_sin;
};

/// The views of the planes u, v and w.
class WireViews {
public:
    WireViews(double angle_u, double angle_v, double angle_w)
        : m_views{WireView(angle_u), WireView(angle_v), WireView(angle_w)}
    {
    }

    /// Raises `ValueError` for a plane outside 0 to 2.
    const WireView& operator[](int plane) const { return m_views[checked_plane(plane)]; }

    /// Whether some plane sees the direction within `limit` of the drift axis.
    bool prolonged(const geo_vector_t& dir, Degrees limit) const;

    /// Whether at least `planes` planes see two directions parallel within `limit`.
    bool parallel(const geo_vector_t& a, const geo_vector_t& b, Degrees limit, int planes) const;

    /// Whether at least `planes` planes see two directions opposite within `limit`.
    bool opposite(const geo_vector_t& a, const geo_vector_t& b, Degrees limit, int planes) const;

    static int checked_plane(int plane)
    {
        if (plane < 0 || plane >= nplanes) raise_invalid_plane(plane);
        return plane;
    }

private:
    [[noreturn]] static void raise_invalid_plane(int plane);

    std::array<WireView, nplanes> m_views;
};

/// `WireViews::parallel` or `WireViews::opposite` for bare wire angles; the cut is in degrees.
bool is_angle_consistent(const geo_vector_t& dir1, const geo_vector_t& dir2, bool same_direction,
                         double angle_cut, double uplane_angle, double vplane_angle, double wplane_angle,
                         int num_cut);

} // namespace Korvex::PointCloud::Facade
