#pragma once

#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/NFKDIndex.h"
#include "KorvexUtil/PointCloudDataset.h"

#include <array>
#include <limits>
#include <numeric>
#include <span>
#include <type_traits>
#include <vector>

namespace Korvex::NFKDVec {

/// Whether an index that exists is extended by an append, or dropped and built anew by the next query.
struct IndexStatic {
    static constexpr bool grows = false;
};
struct IndexDynamic {
    static constexpr bool grows = true;
};

/// The searches of a cloud whose class `Derived` gives its dimension and its index.
///
/// A query is a `Point` or any list of doubles; one of the wrong dimension finds nothing. Distances are
/// squared.
template <typename Derived>
class Searches {
public:
    /// The `k` nearest points, nearest first.
    template <typename Query>
    results_type knn(std::size_t k, const Query& query) const
    {
        return k > 0 && fits(query) ? derived().index().knn(k, padded(query)) : results_type{};
    }

    /// The nearest point, unless it is farther than `max_r2`.
    template <typename Query>
    std::optional<hit_type> nearest(const Query& query,
                                    double max_r2 = std::numeric_limits<double>::max()) const
    {
        return fits(query) ? derived().index().nearest(padded(query), max_r2) : std::nullopt;
    }

    /// The points strictly nearer than `r2`, unsorted.
    template <typename Query>
    results_type radius(double r2, const Query& query) const
    {
        return fits(query) ? derived().index().radius(r2, padded(query)) : results_type{};
    }

    /// The size of `radius(r2, query)`, counted no further than `enough`.
    template <typename Query>
    std::size_t count(double r2, const Query& query,
                      std::size_t enough = std::numeric_limits<std::size_t>::max()) const
    {
        return fits(query) ? derived().index().count(r2, padded(query), enough) : 0;
    }

protected:
    Searches() = default;

private:
    const Derived& derived() const { return static_cast<const Derived&>(*this); }

    template <typename Query>
    bool fits(const Query& query) const
    {
        return query.size() == derived().ndim();
    }

    template <typename Query>
    static Point padded(const Query& query)
    {
        Point point;
        for (std::size_t dim = 0; dim < std::min(query.size(), Point::size()); ++dim)
            point[dim] = query[dim];
        return point;
    }
};

/// Points of up to three coordinates, stored as columns, with a k-d index that the first query builds.
///
/// Points arrive in blocks, and each remembers its block (major index) and its place in it (minor index).
template <typename T, typename IndexTraits = IndexStatic>
class Tree : public Searches<Tree<T, IndexTraits>> {
public:
    using element_type = T;
    using points_type = std::vector<std::vector<T>>;
    using block_indices_type = std::vector<int>;
    using results_type = NFKDVec::results_type;

    explicit Tree(std::size_t dimension) : m_points(dimension)
    {
        if (dimension > Point::size())
            raise<ValueError>("NFKD::Tree: at most 3 dimension, have %d", dimension);
        m_nfkdindex = Index(dimension);
    }

    /// Makes room for so many points in all.
    void reserve(std::size_t count)
    {
        for (auto& column : m_points)
            column.reserve(count);
        m_major_indices.reserve(count);
        m_minor_indices.reserve(count);
    }

    std::size_t ndim() const { return m_points.size(); }
    std::size_t npoints() const { return m_major_indices.size(); }
    std::size_t nblocks() const { return m_nblocks; }
    const points_type& points() const { return m_points; }
    const block_indices_type& major_indices() const { return m_major_indices; }
    const block_indices_type& minor_indices() const { return m_minor_indices; }
    std::size_t major_index(std::size_t index) const { return m_major_indices.at(index); }
    std::size_t minor_index(std::size_t index) const { return m_minor_indices.at(index); }

    /// How many coordinates the index has read, for diagnostics.
    std::size_t point_calls() const { return m_point_calls; }
    std::size_t kdtree_get_point_count() const { return npoints(); }
    T kdtree_get_pt(std::size_t index, std::size_t dim) const
    {
        ++m_point_calls;
        return m_points.at(dim).at(index);
    }

    std::vector<T> point(std::size_t index) const
    {
        std::vector<T> coordinates;
        for (const auto& column : m_points)
            coordinates.push_back(column.at(index));
        return coordinates;
    }

    Point point3d(std::size_t index) const
    {
        if (ndim() != 3) raise<LogicError>("NFKD::Tree: point3d requires 3 dimension, have %d", ndim());
        const T x = m_points[0].at(index);
        return Point(x, m_points[1][index], m_points[2][index]);
    }

    /// Appends one block from a node's arrays. An empty block counts too, so that blocks number the nodes.
    void append(const PointCloud::Dataset::selection_t& selection)
    {
        const bool empty = selection.empty() || selection.front()->size_major() == 0;
        append_block(
            [&](std::size_t dim) { return empty ? column_type{} : selection.at(dim)->elements<T>(); });
    }

    /// Appends one block from the rows of some columns, from `first_row` on.
    void append(const points_type& columns, std::size_t first_row = 0)
    {
        append_block([&](std::size_t dim) {
            return columns.empty() ? column_type{} : column_type(columns.at(dim)).subspan(first_row);
        });
    }

private:
    friend class Searches<Tree>;
    using column_type = std::span<const T>;

    template <typename ColumnOf>
    void append_block(ColumnOf column_of)
    {
        const int block = static_cast<int>(m_nblocks++);
        std::array<column_type, Point::size()> columns;
        for (std::size_t dim = 0; dim < ndim(); ++dim) {
            columns[dim] = column_of(dim);
            KORVEX_ASSERT(columns[dim].size() == columns[0].size());
        }
        for (std::size_t dim = 0; dim < ndim(); ++dim)
            m_points[dim].insert(m_points[dim].end(), columns[dim].begin(), columns[dim].end());
        const std::size_t first = npoints();
        m_major_indices.resize(first + columns[0].size(), block);
        m_minor_indices.resize(npoints());
        std::iota(m_minor_indices.begin() + static_cast<std::ptrdiff_t>(first), m_minor_indices.end(), 0);

        if (!IndexTraits::grows && m_nindexed > 0 && m_nindexed < npoints()) {
            m_nfkdindex = Index(ndim());
            m_nindexed = 0;
        }
    }

    const Index& index() const
    {
        m_nfkdindex.use(columns());
        if (m_nindexed < npoints()) {
            m_point_calls += (npoints() - m_nindexed) * ndim();
            m_nfkdindex.add(npoints() - m_nindexed);
            m_nindexed = npoints();
        }
        return m_nfkdindex;
    }

    /// The coordinates as the index reads them, in doubles. Other types keep a converted copy for it.
    columns_type columns() const
    {
        columns_type columns{};
        for (std::size_t dim = 0; dim < ndim(); ++dim) {
            if constexpr (std::is_same_v<T, double>) {
                columns[dim] = m_points[dim].data();
            } else {
                m_converted.resize(ndim());
                std::vector<double>& converted = m_converted[dim];
                converted.insert(converted.end(), m_points[dim].begin() + std::ssize(converted),
                                 m_points[dim].end());
                columns[dim] = converted.data();
            }
        }
        return columns;
    }

    points_type m_points;
    std::size_t m_nblocks = 0;
    block_indices_type m_major_indices;
    block_indices_type m_minor_indices;
    mutable std::vector<std::vector<double>> m_converted;
    mutable Index m_nfkdindex;
    mutable std::size_t m_nindexed = 0;
    mutable std::size_t m_point_calls = 0;
};

/// Searches over columns of doubles that their owner keeps, for a cloud that grows a point at a time and
/// would otherwise hold every point twice.
///
/// It sees the rows that the columns had at the last `follow`, and the next search indexes those it has not
/// seen yet. The owner may add rows, but changes a value only before a `follow` that starts afresh.
class ColumnsView : public Searches<ColumnsView> {
public:
    using points_type = std::vector<std::vector<double>>;

    explicit ColumnsView(std::size_t dimension) : m_ndim(dimension)
    {
        if (dimension > Point::size())
            raise<ValueError>("NFKD::Tree: at most 3 dimension, have %d", dimension);
        m_index = Index(dimension);
    }

    std::size_t ndim() const { return m_ndim; }
    std::size_t npoints() const { return m_npoints; }

    /// Sees the columns where and as they are now; with `afresh` the index forgets what it had seen.
    void follow(const points_type& columns, bool afresh)
    {
        if (columns.size() != m_ndim) raise<LogicError>("NFKD::ColumnsView: columns of another dimension");
        if (afresh) {
            m_index = Index(m_ndim);
            m_nindexed = 0;
        }
        m_columns = &columns;
        m_npoints = m_ndim == 0 ? 0 : columns.front().size();
    }

    Point point3d(std::size_t index) const
    {
        if (m_ndim != 3) raise<LogicError>("NFKD::Tree: point3d requires 3 dimension, have %d", m_ndim);
        if (index >= m_npoints) raise<IndexError>("NFKD::ColumnsView: no point %d of %d", index, m_npoints);
        const points_type& columns = *m_columns;
        return {columns[0][index], columns[1][index], columns[2][index]};
    }

private:
    friend class Searches<ColumnsView>;

    const Index& index() const
    {
        columns_type columns{};
        for (std::size_t dim = 0; dim < m_ndim; ++dim)
            columns[dim] = (*m_columns)[dim].data();
        m_index.use(columns);
        if (m_nindexed < m_npoints) {
            m_index.add(m_npoints - m_nindexed);
            m_nindexed = m_npoints;
        }
        return m_index;
    }

    std::size_t m_ndim;
    const points_type* m_columns = nullptr;
    std::size_t m_npoints = 0;
    mutable Index m_index;
    mutable std::size_t m_nindexed = 0;
};

} // namespace Korvex::NFKDVec
