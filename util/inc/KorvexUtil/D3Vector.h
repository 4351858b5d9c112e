/*
 * Holds three coordinates in one array and does plain value arithmetic on them. Lengths, unit
 * vectors and angles all come down to `dot`: `magnitude2` is the dot product with itself, and
 * `norm` and `angle` divide by its root.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ostream>

namespace Korvex {

/// A position or a displacement in three dimensions.
template <typename T>
class D3Vector {
public:
    constexpr D3Vector() = default;
    constexpr D3Vector(T x, T y, T z) : m_v{x, y, z} {}

    constexpr T x() const { return m_v[0]; }
    constexpr T y() const { return m_v[1]; }
    constexpr T z() const { return m_v[2]; }
    // The axis is not checked: it must be 0, 1 or 2.
    constexpr T operator[](std::size_t axis) const { return m_v[axis]; }
    constexpr T& operator[](std::size_t axis) { return m_v[axis]; }
    constexpr const T* data() const { return m_v.data(); }
    static constexpr std::size_t size() { return 3; }

    constexpr T dot(const D3Vector& rhs) const { return x() * rhs.x() + y() * rhs.y() + z() * rhs.z(); }
    constexpr D3Vector cross(const D3Vector& rhs) const
    {
        // Order matters: (1,0,0) cross (0,1,0) gives (0,0,1), and swapping the two flips the sign.
        return {y() * rhs.z() - z() * rhs.y(), z() * rhs.x() - x() * rhs.z(), x() * rhs.y() - y() * rhs.x()};
    }
    constexpr T magnitude2() const { return dot(*this); }
    T magnitude() const { return std::sqrt(magnitude2()); }

    /// The unit vector along this one; the zero vector stays zero.
    D3Vector norm() const
    {
        const T length = magnitude();
        // (3,0,4) has length 5 and gives (0.6,0,0.8). A length that is not a number fails the test
        // too and gives zero.
        return length > 0 ? *this / length : D3Vector{};
    }

    /// The angle to another vector, in [0, pi]; 0 when either has no length.
    T angle(const D3Vector& rhs) const
    {
        const T m1 = magnitude();
        const T m2 = rhs.magnitude();
        // Written as a negation so that a length that is not a number also returns 0.
        if (!(m1 > 0 && m2 > 0)) return 0;
        // Rounding can take the quotient of parallel vectors just past 1, where `acos` gives no
        // number, hence the clamp.
        return std::acos(std::clamp<T>(dot(rhs) / (m1 * m2), -1, 1));
    }

    constexpr D3Vector operator-() const { return {-x(), -y(), -z()}; }
    constexpr D3Vector operator+(const D3Vector& b) const { return {x() + b.x(), y() + b.y(), z() + b.z()}; }
    constexpr D3Vector operator-(const D3Vector& b) const { return {x() - b.x(), y() - b.y(), z() - b.z()}; }
    constexpr D3Vector operator*(T factor) const { return {x() * factor, y() * factor, z() * factor}; }
    constexpr D3Vector operator/(T divisor) const { return {x() / divisor, y() / divisor, z() / divisor}; }
    constexpr D3Vector& operator+=(const D3Vector& b) { return *this = *this + b; }
    // Exact, coordinate by coordinate, with no tolerance for rounding.
    constexpr bool operator==(const D3Vector&) const = default;

    friend constexpr D3Vector operator*(T factor, const D3Vector& v) { return v * factor; }
    friend std::ostream& operator<<(std::ostream& out, const D3Vector& v)
    {
        return out << '(' << v.x() << ' ' << v.y() << ' ' << v.z() << ')';
    }

private:
    std::array<T, 3> m_v{};
};

} // namespace Korvex
