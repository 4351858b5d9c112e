#pragma once

#include "KorvexUtil/Point.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Korvex::NFKDVec {

/// A point's index and its squared distance from the query.
using hit_type = std::pair<std::size_t, double>;
using results_type = std::vector<hit_type>;

/// Where the coordinates of the indexed points lie: a column of equal length for each dimension of the
/// index, which their owner keeps.
using columns_type = std::array<const double*, Point::size()>;

/// Exact neighbour searches in a growing list of points, over nanoflann.
///
/// The index keeps no copy of the points: on busy events the coordinates would otherwise be held twice by
/// every searchable cloud. It reads them from its owner's columns, which may move while points are added, so
/// the owner says where they are before each search.
///
/// Points on a wire lattice are often equally far from a query. Among those the lowest index comes first, so
/// the nearest points are those that a plain scan would find, however the index happened to be built.
class Index {
public:
    /// An index of points with `ndim` coordinates, at most three.
    explicit Index(std::size_t ndim = Point::size());
    Index(Index&&) noexcept;
    Index& operator=(Index&&) noexcept;
    ~Index();

    std::size_t size() const;

    /// Where the columns are now; they hold at least the indexed points.
    void use(const columns_type& columns);

    /// Numbers the next `count` points of the columns on from `size()`.
    void add(std::size_t count);

    /// The nearest point, if its squared distance is at most `max_r2`.
    std::optional<hit_type> nearest(const Point& query, double max_r2) const;

    /// The `k` nearest points, nearest first; `k` is at least 1.
    results_type knn(std::size_t k, const Point& query) const;

    /// The points whose squared distance is below `r2`, unsorted.
    results_type radius(double r2, const Point& query) const;

    /// How many points `radius` would give, counting no further than `enough`.
    std::size_t count(double r2, const Point& query, std::size_t enough) const;

private:
    class Segment;

    template <typename Collector>
    void search(const Point& query, Collector& collector) const;

    void place_zeros();

    std::size_t m_ndim;
    /// Its own place, so that segments find the columns however the index moves.
    std::unique_ptr<columns_type> m_columns;
    struct FreeZeros {
        void operator()(double* zeros) const;
    };

    /// The coordinates of the dimensions that the points lack. A search reads every coordinate of a point,
    /// and asking first whether it exists would cost more than reading a zero. Freshly zeroed memory that is
    /// only read takes next to no room.
    std::unique_ptr<double[], FreeZeros> m_zeros;
    std::size_t m_nzeros = 0;
    std::vector<std::unique_ptr<Segment>> m_segments;
};

} // namespace Korvex::NFKDVec
