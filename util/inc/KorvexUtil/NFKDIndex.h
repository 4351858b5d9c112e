#pragma once

#include "KorvexUtil/Point.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Korvex::NFKDVec {

/// A point's index and its squared distance from the query.
using hit_type = std::pair<std::size_t, double>;
using results_type = std::vector<hit_type>;

/// Exact neighbour searches in a growing list of points, over nanoflann.
///
/// Points on a wire lattice are often equally far from a query. Among those the lowest index comes first, so
/// the nearest points are those that a plain scan would find, however the index happened to be built.
class Index {
public:
    Index();
    Index(Index&&) noexcept;
    Index& operator=(Index&&) noexcept;
    ~Index();

    std::size_t size() const;

    /// Numbers the points on from `size()`.
    void add(std::vector<Point> points);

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

    std::vector<std::unique_ptr<Segment>> m_segments;
};

} // namespace Korvex::NFKDVec
