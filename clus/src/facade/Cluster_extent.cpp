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
    if (m_cache.length == 0) m_cache.length = length_of(get_uvwt_range(), grouping()->get_params());
    return m_cache.length;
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

bool cluster_less(const Cluster* a, const Cluster* b)
{
    if (a == b) return false;
    if (a->get_length() != b->get_length()) return a->get_length() < b->get_length();

    const auto key = [](const Cluster* cluster) {
        return std::tuple(cluster->nchildren(), cluster->npoints(), cluster->get_uvwt_min(),
                          cluster->get_uvwt_max());
    };
    const auto order = key(a) <=> key(b);
    return std::is_neq(order) ? std::is_lt(order) : std::less{}(a, b);
}

void sort_clusters(std::vector<const Cluster*>& clusters)
{
    std::sort(clusters.rbegin(), clusters.rend(), cluster_less);
}

void sort_clusters(std::vector<Cluster*>& clusters)
{
    std::sort(clusters.rbegin(), clusters.rend(), cluster_less);
}

} // namespace Korvex::PointCloud::Facade
