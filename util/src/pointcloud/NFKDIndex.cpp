#include "KorvexUtil/NFKDIndex.h"

#include "KorvexUtil/BoundingBox.h"
#include "KorvexUtil/Exceptions.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>

namespace Korvex::NFKDVec {

namespace {

constexpr std::size_t leaf_size = 10;

/// Up to this many points a scan beats building a tree.
constexpr std::size_t scan_limit = 48;

bool comes_before(const hit_type& a, const hit_type& b)
{
    return a.second < b.second || (a.second == b.second && a.first < b.first);
}

// A collector says how far it still looks (`reach`, squared), and is offered every point within that reach
// and perhaps some beyond. It answers false when it wants no more.

struct NearestCollector {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    hit_type best;

    double reach() const { return best.second; }
    bool offer(const hit_type& hit)
    {
        if (comes_before(hit, best)) best = hit;
        return true;
    }
};

struct KnnCollector {
    std::size_t k;
    results_type hits;

    double reach() const { return hits.size() < k ? std::numeric_limits<double>::max() : hits.back().second; }
    bool offer(const hit_type& hit)
    {
        if (hits.size() == k) {
            if (!comes_before(hit, hits.back())) return true;
            hits.pop_back();
        }
        hits.insert(std::ranges::upper_bound(hits, hit, comes_before), hit);
        return true;
    }
};

struct RadiusCollector {
    double r2;
    results_type hits;

    double reach() const { return r2; }
    bool offer(const hit_type& hit)
    {
        if (hit.second < r2) hits.push_back(hit);
        return true;
    }
};

struct CountCollector {
    double r2;
    std::size_t enough;
    std::size_t count = 0;

    double reach() const { return r2; }
    bool offer(const hit_type& hit)
    {
        if (hit.second < r2 && count < enough) ++count;
        return count < enough;
    }
};

/// A collector as one of nanoflann's result sets.
template <typename Collector>
struct ResultSet {
    Collector& collector;
    std::size_t first_index;

    /// A little beyond the reach: nanoflann drops ties, and its running bound on a branch is rounded.
    double worstDist() const { return collector.reach() * (1 + 1e-12) + std::numeric_limits<double>::min(); }
    bool addPoint(double r2, std::uint32_t index) { return collector.offer({first_index + index, r2}); }
    bool full() const { return true; }
};

} // namespace

/// A run of consecutive points with a static tree of its own, built when a search first comes near them.
class Index::Segment {
public:
    Segment(const columns_type& columns, std::size_t first_index, std::size_t count)
        : m_columns(columns), m_first_index(first_index), m_count(count)
    {
        for (std::size_t index = 0; index < m_count; ++index)
            m_bounds.extend(point(index));
    }

    std::size_t first_index() const { return m_first_index; }
    std::size_t end_index() const { return m_first_index + m_count; }

    template <typename Collector>
    void search(const Point& query, Collector& collector) const
    {
        if (m_bounds.gap2(query) > collector.reach()) return;
        if (m_count > scan_limit) {
            if (!m_tree) m_tree.emplace(3, *this, nanoflann::KDTreeSingleIndexAdaptorParams(leaf_size));
            ResultSet<Collector> results{collector, m_first_index};
            m_tree->findNeighbors(results, query.data(), {});
            return;
        }
        // The vote cells and the activity grid of the clustering library add a squared distance just as this
        // scan and the tree's metric do, the query less the point, x, y and then z, so that they find the
        // same sums: a change here must be made in VoteCells.h and ActivityGrid.h too.
        for (std::size_t index = 0; index < m_count; ++index) {
            if (!collector.offer({m_first_index + index, (query - point(index)).magnitude2()})) return;
        }
    }

    std::size_t kdtree_get_point_count() const { return m_count; }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const
    {
        return m_columns[dim][m_first_index + index];
    }
    template <typename Box>
    bool kdtree_get_bbox(Box& /*box*/) const
    {
        return false;
    }

private:
    using metric_t = nanoflann::L2_Simple_Adaptor<double, Segment>;

    Point point(std::size_t index) const
    {
        return {kdtree_get_pt(index, 0), kdtree_get_pt(index, 1), kdtree_get_pt(index, 2)};
    }

    const columns_type& m_columns;
    std::size_t m_first_index;
    std::size_t m_count;
    BoundingBox m_bounds;
    mutable std::optional<nanoflann::KDTreeSingleIndexAdaptor<metric_t, Segment, 3>> m_tree;
};

Index::Index(std::size_t ndim) : m_ndim(ndim)
{
    if (ndim > Point::size()) raise<ValueError>("NFKD::Index: at most 3 dimension, have %d", ndim);
}

Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;
Index::~Index() = default;

std::size_t Index::size() const
{
    return m_segments.empty() ? 0 : m_segments.back()->end_index();
}

void Index::use(const columns_type& columns)
{
    if (!m_columns) m_columns = std::make_unique<columns_type>();
    *m_columns = columns;
    place_zeros();
}

void Index::place_zeros()
{
    for (std::size_t dim = m_ndim; dim < Point::size(); ++dim)
        (*m_columns)[dim] = m_zeros.get();
}

void Index::FreeZeros::operator()(double* zeros) const
{
    std::free(zeros);
}

void Index::add(std::size_t count)
{
    if (!m_columns) raise<LogicError>("NFKD::Index: points added before their columns");

    // Segments are pooled only once there are several of a similar size, and building a tree costs far more
    // than passing a few more boxes. So a point moves to a new tree just two or three times.
    constexpr std::size_t pool_size = 8;
    if (m_ndim < Point::size() && m_nzeros < size() + count) {
        // Unlike a vector, calloc can hand out fresh pages of zeros without writing them.
        m_nzeros = std::max(size() + count, 2 * m_nzeros);
        m_zeros.reset(static_cast<double*>(std::calloc(m_nzeros, sizeof(double))));
        if (!m_zeros) throw std::bad_alloc();
        place_zeros();
    }
    while (m_segments.size() >= pool_size) {
        const auto pooled = std::span(m_segments).last(pool_size);
        const std::size_t npooled = size() - pooled.front()->first_index() + count;
        const std::size_t oldest = pooled.front()->end_index() - pooled.front()->first_index();
        if (3 * oldest > npooled) break;

        count = npooled;
        m_segments.resize(m_segments.size() - pool_size);
    }
    m_segments.push_back(std::make_unique<Segment>(*m_columns, size(), count));
}

template <typename Collector>
void Index::search(const Point& query, Collector& collector) const
{
    for (const auto& segment : m_segments)
        segment->search(query, collector);
}

std::optional<hit_type> Index::nearest(const Point& query, double max_r2) const
{
    NearestCollector collector{{NearestCollector::none, max_r2}};
    search(query, collector);
    if (collector.best.first == NearestCollector::none) return std::nullopt;
    return collector.best;
}

results_type Index::knn(std::size_t k, const Point& query) const
{
    KnnCollector collector{k, {}};
    collector.hits.reserve(std::min(k, size()));
    search(query, collector);
    return std::move(collector.hits);
}

results_type Index::radius(double r2, const Point& query) const
{
    RadiusCollector collector{r2, {}};
    search(query, collector);
    return std::move(collector.hits);
}

std::size_t Index::count(double r2, const Point& query, std::size_t enough) const
{
    CountCollector collector{r2, enough};
    search(query, collector);
    return collector.count;
}

} // namespace Korvex::NFKDVec
