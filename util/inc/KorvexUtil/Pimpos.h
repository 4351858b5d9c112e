#pragma once

#include "KorvexUtil/Point.h"

#include <array>
#include <utility>

namespace Korvex {

/// Plane impact positions: the frame of one wire plane, and where in its row of wires a point falls.
///
/// Axis 0 points from the wires into the drift volume, axis 1 along the wires and axis 2 across them. The
/// origin lies on ray 0, so wire g covers the pitches from g to g + 1 times the wire spacing.
class Pimpos {
public:
    Pimpos(const Point& origin, const std::array<Vector, 3>& axes, double spacing)
        : m_origin(origin), m_axes(axes), m_spacing(spacing)
    {
    }

    const Vector& axis(int index) const { return m_axes.at(index); }

    /// The point's coordinate along one axis.
    double distance(const Point& point, int index) const { return (point - m_origin).dot(axis(index)); }

    /// The point in this frame.
    Point transform(const Point& point) const
    {
        return {distance(point, 0), distance(point, 1), distance(point, 2)};
    }

    /// The index of the wire nearest to a pitch, even beyond the plane's ends, and the impact index: the
    /// offset from that wire in tenths of the spacing, -5 to 5.
    std::pair<int, int> closest(double pitch) const;

private:
    Point m_origin;
    std::array<Vector, 3> m_axes;
    double m_spacing;
};

} // namespace Korvex
