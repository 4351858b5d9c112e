#pragma once

#include "KorvexClus/Directions.h"
#include "KorvexUtil/BoundingBox.h"
#include "index/CellSort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// The points of a cloud that may vote, sorted into cubic cells, so that a vote visits only the cells within
/// its reach instead of asking a k-d tree for every point of a sphere. It keeps the points' places in the
/// columns, which must outlive it unchanged.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md.
class VoteCells {
public:
    using columns_t = std::vector<std::vector<double>>;

    /// The most cells that any cloud gets.
    static constexpr double max_cells = 1 << 21;

    /// The first `npoints` points of the columns for which `votes(index)` holds, in about `ncells` cells or
    /// fewer, none narrower than 125 mm.
    template <typename Votes>
    VoteCells(const columns_t& columns, std::size_t npoints, Votes votes, double ncells = max_cells)
        : m_columns(columns), m_npoints(npoints)
    {
        if (npoints >= std::numeric_limits<index_t>::max())
            throw std::length_error("VoteCells: too many points");
        BoundingBox bounds;
        for (std::size_t index = 0; index < npoints; ++index) {
            if (!votes(index)) continue;
            // Off the finite space a point has no cell, and a search need not find what a scan would.
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (!std::isfinite(m_columns[axis][index])) return;
            }
            bounds.extend(point(index));
        }
        m_usable = true;
        if (bounds.low.x() > bounds.high.x()) return;

        double volume = 1;
        for (std::size_t axis = 0; axis < 3; ++axis)
            volume *= bounds.high[axis] - bounds.low[axis] + cell_size;
        const double wanted = std::min(ncells, max_cells);
        m_cell = std::max(cell_size, std::cbrt(volume / wanted));
        // A cloud too wide for doubles is left to the search.
        m_usable = std::isfinite(m_cell);
        for (std::size_t axis = 0; m_usable && axis < 3; ++axis) {
            m_origin[axis] = bounds.low[axis];
            const double across = std::floor((bounds.high[axis] - bounds.low[axis]) / m_cell) + 1;
            m_usable = across >= 1 && across <= max_cells;
            m_size[axis] = m_usable ? static_cast<int>(across) : 0;
        }
        // Nor one whose cells, however flat, would be far more than asked for.
        m_usable = m_usable && static_cast<double>(m_size[0]) * m_size[1] * m_size[2] <= 8 * wanted;
        if (!m_usable) return;

        m_cells = CellSort(npoints, static_cast<std::size_t>(m_size[0]) * m_size[1] * m_size[2], votes,
                           [&](std::size_t index) { return cell_at(point(index)); });
    }

    template <typename Votes>
    VoteCells(columns_t&&, std::size_t, Votes) = delete;

    /// Whether it can take the place of a search: not where a voter lies off the finite space, or the voters
    /// spread too wide for cells.
    bool usable() const { return m_usable; }

    /// The columns and how many of their points it was made for.
    const columns_t& columns() const { return m_columns; }
    std::size_t npoints() const { return m_npoints; }

    /// Calls `visit(index, r2)` for each voter nearer than `dis` to `origin`, with the squared distance as a
    /// k-d search adds it up; cell by cell, so in another order than a search. Only where `usable`.
    template <typename Visit>
    void visit(const geo_point_t& origin, double dis, Visit visit) const
    {
        visit_positions(
            origin, dis, [&](std::size_t position) { return point(m_cells.places[position]); },
            [&](std::size_t position, double r2) {
                visit(static_cast<std::size_t>(m_cells.places[position]), r2);
            });
    }

    /// As `visit`, but by position in `places()`, each voter's point given by `at(position)`: for a cloud
    /// that keeps its own copy of the voters in that order.
    template <typename At, typename Visit>
    void visit_positions(const geo_point_t& origin, double dis, At at, Visit visit) const
    {
        visit_runs(origin, dis, [&](std::size_t begin, std::size_t end) {
            visit_nearer(origin, dis * dis, begin, end, at, visit);
        });
    }

    /// The voters' places in the columns, cell by cell.
    const std::vector<CellSort::index_t>& places() const { return m_cells.places; }

private:
    using index_t = CellSort::index_t;

    /// Calls `run(begin, end)` for each run of `places()` that a visit looks at, in its order.
    template <typename Run>
    void visit_runs(const geo_point_t& origin, double dis, Run run) const
    {
        if (m_cells.places.empty()) return;
        // Where the radius is NaN, nothing.
        std::array<int, 3> low{};
        std::array<int, 3> high{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = index_on(axis, origin[axis] - dis - 1 * units::mm);
            high[axis] = index_on(axis, origin[axis] + dis + 1 * units::mm);
        }
        const double max_r2 = dis * dis;
        for (int i = low[0]; i <= high[0]; ++i) {
            const double gap_x = gap_to_cell(0, i, origin.x());
            for (int j = low[1]; j <= high[1]; ++j) {
                // Only the cells of a row that the sphere reaches, with a millimetre to spare for rounding.
                const double gap_y = gap_to_cell(1, j, origin.y());
                const double across2 = gap_x * gap_x + gap_y * gap_y;
                if (across2 >= max_r2) continue;
                const double half = std::sqrt(max_r2 - across2) + 1 * units::mm;
                const int first = std::max(low[2], index_on(2, origin.z() - half));
                const int last = std::min(high[2], index_on(2, origin.z() + half));
                const std::size_t row = (static_cast<std::size_t>(i) * m_size[1] + j) * m_size[2];
                run(std::size_t{m_cells.first[row + first]}, std::size_t{m_cells.first[row + last + 1]});
            }
        }
    }

    /// Calls `visit(position, r2)` for each position from `begin` to `end` whose point, `at(position)`, lies
    /// nearer than the root of `max_r2` to `origin`, with the squared distance as a k-d search adds it up:
    /// the sum is the one of NFKDIndex.cpp in the toolkit, term for term, and must change with it.
    template <typename At, typename Visit>
    static void visit_nearer(const geo_point_t& origin, double max_r2, std::size_t begin, std::size_t end,
                             At at, Visit& visit)
    {
        constexpr std::size_t chunk = 64;
        std::array<double, chunk> r2s;
        for (std::size_t first = begin; first < end; first += chunk) {
            const std::size_t n = std::min(chunk, end - first);
            for (std::size_t k = 0; k < n; ++k) {
                const geo_point_t& point = at(first + k);
                const double dx = origin.x() - point.x();
                const double dy = origin.y() - point.y();
                const double dz = origin.z() - point.z();
                r2s[k] = dx * dx + dy * dy + dz * dz;
            }
            for (std::size_t k = 0; k < n; ++k) {
                if (r2s[k] < max_r2) visit(first + k, r2s[k]);
            }
        }
    }

    static constexpr double cell_size = 125 * units::mm;

    geo_point_t point(std::size_t index) const
    {
        return {m_columns[0][index], m_columns[1][index], m_columns[2][index]};
    }

    /// How far `value` lies outside the cell `index` on an axis, the cell widened by a millimetre.
    double gap_to_cell(std::size_t axis, int index, double value) const
    {
        const double low = m_origin[axis] + index * m_cell - 1 * units::mm;
        const double high = m_origin[axis] + (index + 1) * m_cell + 1 * units::mm;
        return std::max({0.0, low - value, value - high});
    }

    int index_on(std::size_t axis, double value) const
    {
        return clamped_cell((value - m_origin[axis]) / m_cell, m_size[axis]);
    }

    std::size_t cell_at(const geo_point_t& point) const
    {
        return (static_cast<std::size_t>(index_on(0, point.x())) * m_size[1] + index_on(1, point.y())) *
                   m_size[2] +
               index_on(2, point.z());
    }

    const columns_t& m_columns; ///< x, y and z
    std::size_t m_npoints;
    bool m_usable = false;
    std::array<double, 3> m_origin{};
    double m_cell = cell_size;
    std::array<int, 3> m_size{};
    CellSort m_cells; ///< the voters' places in the columns
};

} // namespace Korvex::PointCloud::Facade
