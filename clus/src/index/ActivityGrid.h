#pragma once

#include "KorvexUtil/BoundingBox.h"
#include "KorvexUtil/Units.h"
#include "index/CellSort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// The points of one plane's view, in drift and pitch, sorted into cells of about four points, to tell at
/// once whether any lies within a radius of a position. It answers as a k-d search that counts them would,
/// distance for distance: a point counts when dx * dx + dy * dy is less than the squared radius, the sum of
/// NFKDIndex.cpp in the toolkit, which must change with it.
///
/// It keeps the points' places in the columns, which must outlive it unchanged.
/// Points off the finite space: see the rule of every index in docs/architecture.md.
class ActivityGrid {
public:
    ActivityGrid(const std::vector<double>& xs, const std::vector<double>& ys) : m_xs(xs), m_ys(ys)
    {
        if (xs.size() != ys.size() || xs.size() >= std::numeric_limits<index_t>::max())
            throw std::length_error("ActivityGrid: columns of unequal or too large sizes");
        BoundingBox bounds;
        for (std::size_t index = 0; index < xs.size(); ++index) {
            // Off the finite plane a point has no cell, and a search need not find what a scan would.
            if (!std::isfinite(xs[index]) || !std::isfinite(ys[index])) return;
            bounds.extend(Point(xs[index], ys[index], 0));
        }
        m_usable = true;
        const std::size_t count = xs.size();
        if (count == 0) return;
        m_origin = {bounds.low.x(), bounds.low.y()};

        // About four points a cell, in square cells unless the view is so thin that a row would hold too
        // many.
        const double ncells = std::clamp(count / 4.0, 1024.0, 0x1p28);
        const std::array width{bounds.high.x() - m_origin[0], bounds.high.y() - m_origin[1]};
        const double square =
            std::max(min_cell, std::sqrt((width[0] + min_cell) * (width[1] + min_cell) / ncells));
        for (std::size_t axis = 0; axis < 2; ++axis) {
            m_cell[axis] = std::max(square, width[axis] / ncells);
            // For a view too wide for doubles, one cell.
            const double across = std::floor(width[axis] / m_cell[axis]) + 1;
            m_size[axis] = across >= 1 && across <= ncells + 1 ? static_cast<int>(across) : 1;
        }

        m_cells = CellSort(
            xs.size(), static_cast<std::size_t>(m_size[0]) * m_size[1], [](std::size_t) { return true; },
            [&](std::size_t index) { return cell_of(index_on(0, xs[index]), index_on(1, ys[index])); });
    }

    ActivityGrid(std::vector<double>&&, const std::vector<double>&) = delete;
    ActivityGrid(const std::vector<double>&, std::vector<double>&&) = delete;
    ActivityGrid(std::vector<double>&&, std::vector<double>&&) = delete;

    /// Whether it can take the place of a search; not where a point lies off the finite plane.
    bool usable() const { return m_usable; }

    /// Whether a point lies strictly nearer than the root of `r2` to (x, y). Only where `usable`.
    bool any_within(double x, double y, double r2) const
    {
        if (m_cells.places.empty() || !std::isfinite(x) || !std::isfinite(y) || !(r2 > 0)) return false;
        // The cells that the circle reaches, with a millimetre to spare for rounding.
        const double reach = std::sqrt(r2) + 1 * units::mm;
        const int x_first = index_on(0, x - reach);
        const int x_last = index_on(0, x + reach);
        const int y_first = index_on(1, y - reach);
        const int y_last = index_on(1, y + reach);
        for (int i = x_first; i <= x_last; ++i) {
            const std::size_t row = cell_of(i, 0);
            for (index_t at = m_cells.first[row + y_first]; at < m_cells.first[row + y_last + 1]; ++at) {
                const double dx = x - m_xs[m_cells.places[at]];
                const double dy = y - m_ys[m_cells.places[at]];
                if (dx * dx + dy * dy < r2) return true;
            }
        }
        return false;
    }

private:
    static constexpr double min_cell = 4 * units::mm;

    /// Points and cells both, and few enough to keep the grid small beside the points.
    using index_t = CellSort::index_t;

    int index_on(std::size_t axis, double value) const
    {
        return clamped_cell((value - m_origin[axis]) / m_cell[axis], m_size[axis]);
    }

    index_t cell_of(int i, int j) const { return static_cast<index_t>(i) * m_size[1] + j; }

    const std::vector<double>& m_xs;
    const std::vector<double>& m_ys;
    bool m_usable = false;
    std::array<double, 2> m_origin{};
    std::array<double, 2> m_cell{min_cell, min_cell};
    std::array<int, 2> m_size{};
    CellSort m_cells; ///< places in the columns
};

} // namespace Korvex::PointCloud::Facade
