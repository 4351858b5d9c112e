// What part of a cluster lies near a point or near another cluster.

#include "KorvexClus/Facade_Grouping.h"

#include "facade/ConeSearch.h"

namespace Korvex::PointCloud::Facade {

namespace {

using nearby_blobs_t = std::vector<std::pair<const Blob*, geo_point_t>>;

/// The blobs that hold some hits, each with its nearest.
nearby_blobs_t blobs_of(const Cluster& cluster, kd_results_t hits)
{
    // Sorting by block, then squared distance, then index puts each blob's hits side by side,
    // nearest first. With points 2 and 3 in block 0 at 9 and 1, and point 7 in block 1 at 4, the
    // order is 3, 2, 7.
    const auto& blocks = cluster.kd3d().major_indices();
    std::ranges::sort(hits, {},
                      [&](const auto& hit) { return std::tuple(blocks[hit.first], hit.second, hit.first); });

    nearby_blobs_t blobs;
    for (const auto& [index, r2] : hits) {
        const Blob* blob = cluster.blob_with_point(index);
        // Keeping the first hit of each run leaves points 3 and 7 in that example: one entry per
        // blob, in block order rather than by distance.
        if (blobs.empty() || blobs.back().first != blob) blobs.emplace_back(blob, cluster.point3d(index));
    }
    return blobs;
}

// A blob with zero charge weighs 1, so charges 3 and 0 give weights 3 and 1. With no blobs, or
// with weights that cancel, the sum comes back undivided.
geo_point_t centre_of_charge(const nearby_blobs_t& blobs)
{
    geo_point_t sum;
    double total = 0;
    for (const auto& [blob, nearest] : blobs) {
        const double weight = blob->charge() == 0 ? 1 : blob->charge();
        sum += blob->center_pos() * weight;
        total += weight;
    }
    return total != 0 ? sum / total : sum;
}

// Raises on an empty cluster, so callers can use the hit unchecked. Its second value is a squared
// distance.
NFKDVec::hit_type required_nearest(const Cluster& cluster, const geo_point_t& point)
{
    const auto hit = cluster.kd3d().nearest(point);
    if (!hit) raise<ValueError>("no points in cluster");
    return *hit;
}

/// The search behind `Cluster::get_closest_points`: it hops between the nearest points of two clusters.
class PairSearch {
public:
    PairSearch(const Cluster& one, const Cluster& two) : m_one(one), m_two(two) {}

    const closest_pair_t& best() const { return m_best; }

    /// Touching clusters need no better pair.
    bool finished() const { return best_distance() < 5 * mm; }

    /// Each of the sample's five nearest neighbours that could rival the best pair buys up to three hops.
    void start_from(std::size_t sample)
    {
        const geo_point_t start = m_one.point3d(sample);
        // The search is limited by the best pair so far. If it finds nothing, the farther
        // neighbours cannot do better either.
        const auto nearest = m_two.kd3d().nearest(start, generous_square(best_distance()));
        if (!nearest) return;

        // The sample's neighbours share this position: hops for a later neighbour carry on from
        // where the earlier ones ended.
        m_from = sample;
        m_settled = false;
        hop_for(sample, *nearest);
        if (m_settled || finished()) return;

        const kd_results_t neighbours = m_two.kd_knn(5, start);
        for (std::size_t rank = 1; rank < neighbours.size(); ++rank)
            hop_for(sample, neighbours[rank]);
    }

private:
    double best_distance() const { return std::get<double>(m_best); }

    // The neighbour only decides whether to hop and which pair counts as a repeat; the hops run
    // from m_from. With points of one cluster at 0 and 100 mm on a line and the other's at 130 mm,
    // a first hop from 0 reaches 130 and returns to 100, giving 30 mm; the second returns to 100
    // again and settles.
    void hop_for(std::size_t sample, const NFKDVec::hit_type& neighbour)
    {
        if (std::sqrt(neighbour.second) > best_distance()) return;

        std::pair previous{sample, neighbour.first};
        for (int hop = 0; hop < 3 && !m_settled && !finished(); ++hop) {
            const std::size_t index2 = m_two.get_closest_point_index(m_one.point3d(m_from));
            const auto [index1, r2] = required_nearest(m_one, m_two.point3d(index2));
            if (std::sqrt(r2) < best_distance()) m_best = {index1, index2, std::sqrt(r2)};

            m_settled = std::exchange(m_from, index1) == index1;
            // From the second hop on, a repeated pair also means settled. On the first, m_from may
            // have moved away from the sample, and this stops a hop that only leads back to the
            // starting pair.
            if (std::exchange(previous, {index1, index2}) == std::pair{index1, index2}) return;
        }
    }

    const Cluster& m_one;
    const Cluster& m_two;
    closest_pair_t m_best{0, 0, invalid_dist};
    std::size_t m_from = 0;
    bool m_settled = false; ///< the last hop came back to where it began, as every further one would
};

/// The part of a cluster's wires and ticks in which a blob could overlap one of the cluster's.
class Envelope {
public:
    explicit Envelope(const Cluster& cluster) : m_low(cluster.get_uvwt_min()), m_high(cluster.get_uvwt_max())
    {
    }

    // Ranges that only touch do not meet. The offset widens the wire ranges but not the slices: a
    // blob whose u wires start at a cluster maximum of 10 fails with offset 0 and passes that test
    // with offset 1.
    bool meets(const Blob& blob, double offset) const
    {
        const auto [u0, v0, w0, t0] = m_low;
        const auto [u1, v1, w1, t1] = m_high;
        return blob.slice_index_min() < t1 && t0 < blob.slice_index_max() &&
               blob.u_wire_index_min() < u1 + offset && u0 < blob.u_wire_index_max() + offset &&
               blob.v_wire_index_min() < v1 + offset && v0 < blob.v_wire_index_max() + offset &&
               blob.w_wire_index_min() < w1 + offset && w0 < blob.w_wire_index_max() + offset;
    }

private:
    uvwt_t m_low;
    uvwt_t m_high;
};

} // namespace

kd_results_t Cluster::kd_knn(int nn, const geo_point_t& query_point) const
{
    return kd3d().knn(nn, query_point);
}

kd_results_t Cluster::kd_radius(double radius, const geo_point_t& query_point) const
{
    return kd3d().radius(radius * radius, query_point);
}

std::vector<geo_point_t> Cluster::kd_points(const kd_results_t& res) const
{
    std::vector<geo_point_t> found;
    found.reserve(res.size());
    for (const auto& [index, r2] : res)
        found.push_back(point3d(index));
    return found;
}

int Cluster::nnearby(const geo_point_t& point, double radius) const
{
    return static_cast<int>(kd3d().count(radius * radius, point));
}

point_blob_t Cluster::get_closest_point_blob(const geo_point_t& point) const
{
    const auto hit = kd3d().nearest(point);
    if (!hit) return {};
    return {point3d(hit->first), blob_with_point(hit->first)};
}

std::pair<std::size_t, geo_point_t> Cluster::get_closest_kvpoint(const geo_point_t& point) const
{
    const auto hit = kd3d().nearest(point);
    if (!hit) return {static_cast<std::size_t>(-1), {}};
    return {hit->first, point3d(hit->first)};
}

std::size_t Cluster::get_closest_point_index(const geo_point_t& point) const
{
    return required_nearest(*this, point).first;
}

double Cluster::get_closest_dis(const geo_point_t& point) const
{
    return std::sqrt(required_nearest(*this, point).second);
}

double Cluster::get_closest_dis(const geo_point_t& point, double reach) const
{
    // The search limit only narrows the candidates; the comparison with reach itself decides. A
    // point exactly at reach counts, and an empty cluster gives invalid_dist instead of raising.
    const auto hit = kd3d().nearest(point, generous_square(reach));
    return hit && std::sqrt(hit->second) <= reach ? std::sqrt(hit->second) : invalid_dist;
}

// N counts points, so fewer than N blobs can come back. An int argument selects this overload and
// a double the radius search, so the type of a literal changes its meaning.
nearby_blobs_t Cluster::get_closest_blob(const geo_point_t& point, int N) const
{
    return blobs_of(*this, kd_knn(N, point));
}

nearby_blobs_t Cluster::get_closest_blob(const geo_point_t& point, double radius) const
{
    return blobs_of(*this, kd_radius(radius, point));
}

geo_point_t Cluster::calc_ave_pos(const geo_point_t& origin, int N) const
{
    return centre_of_charge(get_closest_blob(origin, N));
}

geo_point_t Cluster::calc_ave_pos(const geo_point_t& origin, double dis) const
{
    return centre_of_charge(get_closest_blob(origin, dis));
}

// The blobs are chosen around p, but their offsets are taken from p_test. The raw charge is the
// weight, so a blob without charge adds nothing here, unlike in calc_ave_pos.
geo_vector_t Cluster::calc_dir(const geo_point_t& p_test, const geo_point_t& p, double dis) const
{
    geo_vector_t dir;
    for (const auto& [blob, nearest] : get_closest_blob(p, dis))
        dir += (blob->center_pos() - p_test) * blob->charge();
    return dir.norm();
}

std::vector<std::size_t> Cluster::get_closest_2d_index(const geo_point_t& p, double search_radius,
                                                       int plane) const
{
    std::vector<std::size_t> indices;
    const auto query = grouping()->wire_views()[plane].project(p);
    for (const auto& [index, r2] : kd2d(plane).radius(search_radius * search_radius, query))
        indices.push_back(index);
    return indices;
}

std::pair<geo_point_t, double> Cluster::get_closest_point_along_vec(const geo_point_t& p_test1,
                                                                    const geo_vector_t& dir, double test_dis,
                                                                    double dis_step, Degrees angle_cut,
                                                                    double dis_cut) const
{
    const auto found = ConeSearch{p_test1, dir, test_dis, dis_step, angle_cut, dis_cut}.run(*this);
    if (!found) return {p_test1, invalid_dist};
    return {found->point, found->from_start};
}

// A dis of zero or less sets no limit. Points exactly abreast of the given point, or on it, count
// as ahead.
std::pair<int, int> Cluster::ndipole(const geo_point_t& point, const geo_vector_t& dir, double dis) const
{
    int ahead = 0;
    int behind = 0;
    for (int index = 0; index < npoints(); ++index) {
        const geo_vector_t offset = point3d(index) - point;
        if (dis > 0 && offset.magnitude() > dis) continue;
        ++(offset.dot(dir) >= 0 ? ahead : behind);
    }
    return {ahead, behind};
}

// Only points of this cluster serve as samples, so the pair is a good candidate rather than a
// proven minimum, and swapping the clusters can give another. If either is empty, the indices stay
// 0 and the distance invalid_dist.
closest_pair_t Cluster::get_closest_points(const Cluster& other) const
{
    PairSearch search(*this, other);
    const std::size_t count = npoints();
    for (std::size_t sample = 0; sample < count && !search.finished(); sample += sampling_stride(count))
        search.start_from(sample);
    return search.best();
}

BoundingBox Cluster::bounds() const
{
    return stretch_bounds().front();
}

/// The box around all points, and then the box around each stretch of consecutive points. A slanted track
/// fills little of the first, but its points come in order along it, so the others follow it closely.
const std::vector<BoundingBox>& Cluster::stretch_bounds() const
{
    constexpr int stretch = 64;
    std::vector<BoundingBox>& boxes = m_cache.stretch_bounds;
    // The overall box exists once the list is built, even for a cluster without points, so an
    // empty list can only mean that nothing was computed yet.
    if (!boxes.empty()) return boxes;

    // The division rounds up: 130 points make (130 + 63) / 64 = 3 stretches, so 4 boxes, and point
    // 129 goes into the last.
    boxes.resize(1 + (npoints() + stretch - 1) / stretch);
    for (int index = 0; index < npoints(); ++index)
        boxes[1 + index / stretch].extend(point3d(index));
    for (const BoundingBox& box : boxes)
        boxes.front().extend(box);
    return boxes;
}

// True means that the boxes alone rule out a pair within the distance. False leaves the question
// open, so the caller still has to measure.
bool Cluster::clearly_farther_than(double distance, const Cluster& other) const
{
    // The box tree of index/BoxTree.cpp spares the pairs that this rules out, by the same cut and with an
    // empty box never out of reach: the two change together.
    if (npoints() == 0 || other.npoints() == 0) return false;

    const double limit = generous_square(distance);
    const BoundingBox theirs = other.bounds();
    if (bounds().gap2(theirs) > limit) return true;

    return std::ranges::all_of(std::span(stretch_bounds()).subspan(1), [&](const BoundingBox& box) {
        const auto clear_of = [&](const BoundingBox& their_box) { return box.gap2(their_box) > limit; };
        return clear_of(theirs) ||
               std::ranges::all_of(std::span(other.stretch_bounds()).subspan(1), clear_of);
    });
}

// The result holds this cluster's blobs, and one that overlaps several blobs of the other cluster
// is listed once for each.
std::vector<const Blob*> Cluster::is_connected(const Cluster& c, int offset) const
{
    const Envelope envelope(*this);
    std::vector<const Blob*> touching;
    for (const auto& [their_start, their_blobs] : c.time_blob_map()) {
        for (const Blob* theirs : their_blobs) {
            if (!envelope.meets(*theirs, offset)) continue;
            for (const auto& [our_start, our_blobs] : time_blob_map()) {
                // This relies on the map being ordered by start slice: once one of our groups
                // starts at or after the end of their blob, so do the later ones.
                if (our_start >= theirs->slice_index_max()) break;
                for (const Blob* ours : our_blobs) {
                    if (their_start < ours->slice_index_max() && ours->overlap_fast(*theirs, offset)) {
                        touching.push_back(ours);
                    }
                }
            }
        }
    }
    return touching;
}

} // namespace Korvex::PointCloud::Facade
