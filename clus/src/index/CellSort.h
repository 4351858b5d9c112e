#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// The cell, among `size` along an axis, of a position `cells` cell widths past the first: clamped to the
/// grid, and the first for NaN.
inline int clamped_cell(double cells, int size)
{
    const double whole = std::floor(cells);
    return whole > 0 ? (whole < size - 1 ? static_cast<int>(whole) : size - 1) : 0;
}

/// Places in a cloud, sorted by cell, each cell keeping the places' own order: those of cell c run from
/// `first[c]` to `first[c + 1]` in `places`.
/// Points off the finite space: see the rule of every index in docs/architecture.md.
struct CellSort {
    using index_t = std::uint32_t;

    std::vector<index_t> first;
    std::vector<index_t> places;

    /// The places below `count` that `keeps`, into `ncells` cells by `cell_of(place)`.
    template <typename Keeps, typename CellOf>
    CellSort(std::size_t count, std::size_t ncells, Keeps keeps, CellOf cell_of) : first(ncells + 1, 0)
    {
        std::vector<index_t> cells(count);
        for (std::size_t place = 0; place < count; ++place) {
            if (!keeps(place)) continue;
            cells[place] = static_cast<index_t>(cell_of(place));
            ++first[cells[place] + 1];
        }
        std::partial_sum(first.begin(), first.end(), first.begin());
        places.resize(first.back());
        std::vector<index_t> next(first.begin(), first.end() - 1);
        for (std::size_t place = 0; place < count; ++place) {
            if (keeps(place)) places[next[cells[place]]++] = static_cast<index_t>(place);
        }
    }

    CellSort() = default;
};

} // namespace Korvex::PointCloud::Facade
