#pragma once

#include "KorvexUtil/BoundingBox.h"

#include <array>
#include <random>
#include <vector>

namespace Korvex::Test {

/// Seeded, and the same with every standard library.
class Dice {
public:
    explicit Dice(unsigned seed) : m_engine(seed) {}

    /// Both limits can come up.
    int between(int low, int high) { return low + static_cast<int>(m_engine() % (high - low + 1)); }
    double real(double low, double high) { return low + (high - low) * (m_engine() / 0x1p32); }
    Vector offset(double reach) { return {real(-reach, reach), real(-reach, reach), real(-reach, reach)}; }

    /// On a lattice many distances and directions are exactly equal.
    Vector lattice_offset(int reach, double spacing)
    {
        const auto coordinate = [&] { return spacing * between(-reach, reach); };
        return {coordinate(), coordinate(), coordinate()};
    }

    /// On whole millimetres, which makes equal distances common.
    Point point(int extent)
    {
        const auto coordinate = [&] { return static_cast<double>(between(-extent, extent)); };
        return {coordinate(), coordinate(), coordinate()};
    }

    /// A ragged track, in the direction of the beam more or less. Two of them approach each other so slowly
    /// that hopping between their nearest points takes many hops to settle.
    std::vector<Point> track(int npoints)
    {
        const Point start = point(60);
        const Vector step = Vector(0, 0, 2) + point(8) / 8;
        const int raggedness = between(0, 2);
        std::vector<Point> points;
        for (int index = 0; index < npoints; ++index)
            points.push_back(start + step * (index - npoints / 2) + point(raggedness));
        return points;
    }

private:
    std::mt19937 m_engine;
};

/// How `random_boxes` lays them out.
struct BoxLayout {
    /// On a lattice of 30 mm many gaps tie, with each other and with round reaches.
    bool on_lattice = false;
    /// One box in this many holds no point; 0 for none.
    int one_empty_in = 0;
};

/// Points, short pieces and tracks metres long, scattered over a few metres around `around`.
inline std::vector<BoundingBox> random_boxes(Dice& dice, int count, const Point& around,
                                             BoxLayout layout = {})
{
    std::vector<BoundingBox> boxes(count);
    for (BoundingBox& box : boxes) {
        if (layout.one_empty_in > 0 && dice.between(1, layout.one_empty_in) == 1) continue;
        const Point corner = around + (layout.on_lattice ? dice.lattice_offset(40, 30) : dice.offset(3000));
        const double size = std::array{0.0, 20.0, 300.0, 3000.0}[dice.between(0, 3)];
        const Vector extent = layout.on_lattice
                                  ? dice.lattice_offset(2, size / 2)
                                  : Vector{dice.real(0, size), dice.real(0, size), dice.real(0, size)};
        box.extend(corner);
        box.extend(corner + Vector{std::abs(extent.x()), std::abs(extent.y()), std::abs(extent.z())});
    }
    return boxes;
}

} // namespace Korvex::Test
