#pragma once

#include "KorvexUtil/Units.h"
#include "index/CellSort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Which square cells of one plane's view, in drift and pitch, that plane may see: those within a reach of
/// one of its points on both axes, and those that meet a rectangle where it is blind. One bit a cell, so that
/// whether a small rectangle holds a place that the plane may see is told from a word or two. A "no" is
/// certain, a "yes" is not.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md. Here a view with such
/// a point or rectangle is not `usable`.
class SightCells {
public:
    struct Rectangle {
        double x_low, x_high, y_low, y_high;
    };

    /// Only the places this near the origin on both axes are told apart, so that a place in cells is never
    /// more than a hair off: rectangles that reach beyond are said to hold what the plane may see.
    static constexpr double widest = 10'000 * units::m;

    /// Cells of at least `min_side`, and so many of them at most that their bits stay small beside a
    /// detector's activity. Rectangles that reach beyond `trusted_y` on the pitch are said to hold what the
    /// plane may see too, as the plane's own numbering of wires gives way there.
    SightCells(const std::vector<double>& xs, const std::vector<double>& ys, double reach,
               const std::vector<Rectangle>& blind, double min_side,
               std::array<double, 2> trusted_y = {-infinity, infinity},
               std::size_t max_cells = std::size_t(1) << 23)
        : m_trusted_y(trusted_y)
    {
        std::vector<Rectangle> seen = blind;
        const std::size_t count = std::min(xs.size(), ys.size());
        for (std::size_t index = 0; index < count; ++index)
            seen.push_back({xs[index] - reach, xs[index] + reach, ys[index] - reach, ys[index] + reach});
        for (Rectangle& rectangle : seen) {
            for (const double side : {rectangle.x_low, rectangle.x_high, rectangle.y_low, rectangle.y_high}) {
                if (!std::isfinite(side)) return;
            }
            rectangle = {std::max(rectangle.x_low, -widest), std::min(rectangle.x_high, widest),
                         std::max(rectangle.y_low, -widest), std::min(rectangle.y_high, widest)};
            // An empty rectangle is seen nowhere.
            if (rectangle.x_low > rectangle.x_high || rectangle.y_low > rectangle.y_high) continue;
            m_low = {std::min(m_low[0], rectangle.x_low), std::min(m_low[1], rectangle.y_low)};
            m_high = {std::max(m_high[0], rectangle.x_high), std::max(m_high[1], rectangle.y_high)};
        }
        m_usable = true;
        if (!(m_low[0] <= m_high[0])) return;

        const std::array width{m_high[0] - m_low[0], m_high[1] - m_low[1]};
        m_side = std::max(min_side, std::sqrt((width[0] + min_side) * (width[1] + min_side) /
                                              static_cast<double>(max_cells)));
        // A view so long and thin that one axis would take too many cells gets wider cells.
        for (std::size_t axis = 0; axis < 2; ++axis)
            m_side = std::max(m_side, width[axis] / static_cast<double>(max_cells));
        // Any cell of a place will do, as long as places further along an axis never get earlier cells.
        m_per_side = 1 / m_side;
        for (std::size_t axis = 0; axis < 2; ++axis)
            m_size[axis] = static_cast<int>(std::floor(width[axis] * m_per_side)) + 1;

        m_words_a_row = (static_cast<std::size_t>(m_size[1]) + word_bits - 1) / word_bits;
        m_bits.assign(m_words_a_row * static_cast<std::size_t>(m_size[0]), 0);
        for (const Rectangle& rectangle : seen) {
            if (rectangle.x_low > rectangle.x_high || rectangle.y_low > rectangle.y_high) continue;
            const int j_first = index_on(1, rectangle.y_low);
            const int j_last = index_on(1, rectangle.y_high);
            for (int i = index_on(0, rectangle.x_low); i <= index_on(0, rectangle.x_high); ++i) {
                for (int word = j_first / word_bits; word <= j_last / word_bits; ++word)
                    m_bits[row(i) + static_cast<std::size_t>(word)] |= mask(word, j_first, j_last);
            }
        }
    }

    /// Whether every place can be told apart: no point or rectangle lies off the finite plane.
    bool usable() const { return m_usable; }

    /// Whether the rectangle [x_low, x_high] x [y_low, y_high] may hold a place that the plane sees: false
    /// only where it holds none. Only where `usable`.
    bool may_see(double x_low, double x_high, double y_low, double y_high) const
    {
        // The comparisons fail for what is not a number, which may hold anything.
        if (x_low > x_high || y_low > y_high) return false;
        if (!(x_low <= x_high && y_low <= y_high)) return true;
        if (!tells(x_low, x_high, y_low, y_high)) return true;
        if (m_bits.empty() || x_high < m_low[0] || y_high < m_low[1] || x_low > m_high[0] ||
            y_low > m_high[1])
            return false;
        return may_see_cells(in_cells(0, x_low), in_cells(0, x_high), in_cells(1, y_low),
                             in_cells(1, y_high));
    }

    /// Whether the rectangle holds only places that are told apart: none beyond `widest`, nor beyond the
    /// trusted band of pitches.
    bool tells(double x_low, double x_high, double y_low, double y_high) const
    {
        return -widest <= x_low && x_high <= widest && std::max(-widest, m_trusted_y[0]) <= y_low &&
               y_high <= std::min(widest, m_trusted_y[1]);
    }

    /// How far a place lies from the first cells along an axis (0 for the drift, 1 for the pitch), in cells.
    double in_cells(std::size_t axis, double value) const { return (value - m_low[axis]) * m_per_side; }

    /// Whether the cells from `i_low` to `i_high` along the drift and from `j_low` to `j_high` along the
    /// pitch, as `in_cells` gives them, may hold a place that the plane sees. Only where `usable`, for finite
    /// places that it `tells`: for many rectangles that are told apart by their cells alone.
    bool may_see_cells(double i_low, double i_high, double j_low, double j_high) const
    {
        // Nothing is seen beyond the cells; a rectangle that reaches beyond them in part is kept to them.
        if (m_bits.empty() || i_high < 0 || j_high < 0 || i_low > m_size[0] || j_low > m_size[1])
            return false;
        const int j_first = clamped_cell(j_low, m_size[1]);
        const int j_last = clamped_cell(j_high, m_size[1]);
        const int i_last = clamped_cell(i_high, m_size[0]);
        const int word_first = j_first / word_bits;
        const int word_last = j_last / word_bits;
        for (int i = clamped_cell(i_low, m_size[0]); i <= i_last; ++i) {
            for (int word = word_first; word <= word_last; ++word) {
                if (m_bits[row(i) + static_cast<std::size_t>(word)] & mask(word, j_first, j_last))
                    return true;
            }
        }
        return false;
    }

private:
    static constexpr int word_bits = 64;
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    /// The bits of cells `first` to `last` that lie in one word of a row.
    static std::uint64_t mask(int word, int first, int last)
    {
        const int from = std::max(first - word * word_bits, 0);
        const int to = std::min(last - word * word_bits, word_bits - 1);
        return (~std::uint64_t(0) >> (word_bits - 1 - to)) & (~std::uint64_t(0) << from);
    }

    int index_on(std::size_t axis, double value) const
    {
        return clamped_cell(in_cells(axis, value), m_size[axis]);
    }

    std::size_t row(int i) const { return static_cast<std::size_t>(i) * m_words_a_row; }

    std::array<double, 2> m_trusted_y;
    bool m_usable = false;
    std::array<double, 2> m_low{infinity, infinity};
    std::array<double, 2> m_high{-infinity, -infinity};
    double m_side = 1;
    double m_per_side = 1;
    std::array<int, 2> m_size{};
    std::size_t m_words_a_row = 0;
    std::vector<std::uint64_t> m_bits; ///< for each cell along the drift, a row of bits along the pitch
};

} // namespace Korvex::PointCloud::Facade
