// A cluster's size in wires and ticks, its length, and the order of clusters.

#include "KorvexClus/Facade_Grouping.h"

#include "facade/Rounding.h"

#include <limits>

namespace Korvex::PointCloud::Facade {

namespace {

using blobs_t = std::vector<Blob*>;
using bound_t = int (Blob::*)() const;

/// The size of the union of the blobs' ranges in one coordinate.
template <bound_t low, bound_t high>
int count_covered(const blobs_t& blobs)
{
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(blobs.size());
    for (const Blob* blob : blobs)
        ranges.emplace_back((blob->*low)(), (blob->*high)());
    std::ranges::sort(ranges, {}, &std::pair<int, int>::first);

    double count = 0;
    double covered_to = std::numeric_limits<int>::min();
    for (const auto& [begin, end] : ranges) {
        count += std::max(0.0, end - std::max<double>(begin, covered_to));
        covered_to = std::max<double>(covered_to, end);
    }
    return truncated(count);
}

uvwt_t uvwt_range_of(const blobs_t& blobs)
{
    return {count_covered<&Blob::u_wire_index_min, &Blob::u_wire_index_max>(blobs),
            count_covered<&Blob::v_wire_index_min, &Blob::v_wire_index_max>(blobs),
            count_covered<&Blob::w_wire_index_min, &Blob::w_wire_index_max>(blobs),
            count_covered<&Blob::slice_index_min, &Blob::slice_index_max>(blobs)};
}

/// Three planes 60 degrees apart together see a transverse length one and a half times over, in squares.
double length_of(const uvwt_t& range, const TPCParams& tp)
{
    const auto [nu, nv, nw, nt] = range;
    const double pu = nu * tp.pitch_u;
    const double pv = nv * tp.pitch_v;
    const double pw = nw * tp.pitch_w;
    const double pt = nt * tp.tick_drift;
    return std::sqrt((pw * pw + (pu * pu + pv * pv)) * (2.0 / 3.0) + pt * pt);
}

} // namespace

uvwt_t Cluster::get_uvwt_min() const
{
    const auto least = [&](bound_t bound) { return (std::ranges::min(children(), {}, bound)->*bound)(); };
    if (children().empty()) return {};
    return {least(&Blob::u_wire_index_min), least(&Blob::v_wire_index_min), least(&Blob::w_wire_index_min),
            least(&Blob::slice_index_min)};
}

uvwt_t Cluster::get_uvwt_max() const
{
    const auto greatest = [&](bound_t bound) { return (std::ranges::max(children(), {}, bound)->*bound)(); };
    if (children().empty()) return {};
    return {greatest(&Blob::u_wire_index_max), greatest(&Blob::v_wire_index_max),
            greatest(&Blob::w_wire_index_max), greatest(&Blob::slice_index_max)};
}

uvwt_t Cluster::get_uvwt_range() const
{
    return uvwt_range_of(children());
}

double Cluster::get_length() const
{
    if (!m_cache.length) m_cache.length = length_of(get_uvwt_range(), grouping()->get_params());
    return *m_cache.length;
}

uvwt_t get_uvwt_range(const Cluster* cluster, const std::vector<int>& b2id, int id)
{
    blobs_t group;
    for (std::size_t position = 0; position < b2id.size(); ++position) {
        if (b2id[position] == id) group.push_back(cluster->children().at(position));
    }
    return uvwt_range_of(group);
}

double get_length(const Cluster* cluster, const std::vector<int>& b2id, int id)
{
    return length_of(get_uvwt_range(cluster, b2id, id), cluster->grouping()->get_params());
}

namespace {

/// What orders clusters of equal length.
auto tie_key(const Cluster* cluster)
{
    return std::tuple(cluster->nchildren(), cluster->npoints(), cluster->get_uvwt_min(),
                      cluster->get_uvwt_max());
}

/// A cluster with its key, read when it is first compared and then kept: sorting many clusters of one length
/// would otherwise read their extents at every comparison. The sort makes the same comparisons as with plain
/// pointers, so each cluster is first read when it would be, and its blobs come to life in the same order.
template <typename ClusterPtr>
struct Ranked {
    ClusterPtr cluster;
    mutable bool known = false;
    mutable std::pair<double, decltype(tie_key(nullptr))> key{};

    const auto& read() const
    {
        if (!known) {
            const double length = cluster->get_length();
            key = {length, tie_key(cluster)};
            known = true;
        }
        return key;
    }

    friend bool operator<(const Ranked& a, const Ranked& b)
    {
        if (a.cluster == b.cluster) return false;
        const auto& [length_a, ties_a] = a.read();
        const auto& [length_b, ties_b] = b.read();
        if (length_a != length_b) return length_a < length_b;
        const auto order = ties_a <=> ties_b;
        return std::is_neq(order) ? std::is_lt(order) : std::less{}(a.cluster, b.cluster);
    }
};

template <typename ClusterPtr>
void sort_greatest_first(std::vector<ClusterPtr>& clusters)
{
    std::vector<Ranked<ClusterPtr>> ranked(clusters.begin(), clusters.end());
    std::sort(ranked.rbegin(), ranked.rend());
    std::ranges::transform(ranked, clusters.begin(), &Ranked<ClusterPtr>::cluster);
}

} // namespace

bool cluster_less(const Cluster* a, const Cluster* b)
{
    if (a == b) return false;
    if (a->get_length() != b->get_length()) return a->get_length() < b->get_length();

    const auto order = tie_key(a) <=> tie_key(b);
    return std::is_neq(order) ? std::is_lt(order) : std::less{}(a, b);
}

void sort_clusters(std::vector<const Cluster*>& clusters)
{
    sort_greatest_first(clusters);
}

void sort_clusters(std::vector<Cluster*>& clusters)
{
    sort_greatest_first(clusters);
}

} // namespace Korvex::PointCloud::Facade
