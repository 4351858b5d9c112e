// Cuts one track out of a cluster.
//
// The track is the shortest path between its two ends, and takes the blobs that the wire planes see on that
// path. The rest falls into pieces: one that continues the track rejoins it, those that hug it stay apart as
// its debris, and all others make up the remainder.

#include "geometry/Paths.h"
#include "steps/common/Coverage.h"
#include "steps/common/Gap.h"
#include "steps/separate/TrackEnds.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr int track_group = 0;
constexpr int remainder_group = 1;
constexpr int ghost_group = -1;

/// How one plane sees one point against the track's path.
struct Sighting {
    bool on = false;
    bool near = false;
    bool dead = false; ///< far from the path, but on a dead wire
};
using sightings_t = std::array<Sighting, nplanes>;

std::vector<sightings_t> sight_points(const Cluster& cluster, const std::vector<geo_point_t>& path,
                                      const DeadWires& dead_wires)
{
    Multi2DPointCloud projected(cluster.grouping()->wire_views());
    for (const geo_point_t& point : path)
        projected.add(point);

    std::vector<sightings_t> sightings(cluster.npoints());
    const auto is_dead_at = dead_wires.under(cluster);
    for (const int plane : all_planes) {
        for (int index = 0; index < cluster.npoints(); ++index) {
            // A point on a dead wire is poorly placed in that plane, so it counts as near from much farther.
            const bool dead = is_dead_at(index, plane);
            const double dis =
                projected.get_closest_2d_dis(cluster.point3d(index), plane, dead ? 100 * mm : 24 * mm).second;
            sightings[index][plane] = {
                .on = dis <= 15 * mm, .near = dis < 100 * mm, .dead = dead && dis > 24 * mm};
        }
        for (const geo_point_t& end : {path.front(), path.back()}) {
            for (const std::size_t index : cluster.get_closest_2d_index(end, 21 * mm, plane))
                sightings[index][plane].on = true;
        }
    }
    return sightings;
}

/// Whether two planes see a point on the path, and the third does not object.
bool is_on_path(const sightings_t& seen, bool excuse_dead)
{
    return std::ranges::any_of(all_planes, [&](int third) {
        return seen[(third + 1) % nplanes].on && seen[(third + 2) % nplanes].on &&
               (seen[third].near || (excuse_dead && seen[third].dead));
    });
}

/// A blob that is only the track's two views and a dead wire of the third is a ghost of the track.
int group_of_blob(const Cluster& cluster, const Blob& blob, const std::vector<sightings_t>& sightings)
{
    const Cluster::index_range_t points = cluster.get_blob_indices(&blob);
    const auto count_on_path = [&](bool excuse_dead) {
        return static_cast<double>(std::ranges::count_if(
            points, [&](int index) { return is_on_path(sightings[index], excuse_dead); }));
    };
    const auto npoints = static_cast<double>(points.size());
    const int total_wires = (blob.u_wire_index_max() - blob.u_wire_index_min()) +
                            (blob.v_wire_index_max() - blob.v_wire_index_min()) +
                            (blob.w_wire_index_max() - blob.w_wire_index_min());

    if (count_on_path(false) > (total_wires <= 24 ? 0.25 : 0.5) * npoints) return track_group;
    return count_on_path(true) >= 0.95 * npoints ? ghost_group : remainder_group;
}

std::vector<int> group_blobs(const Cluster& cluster, const DeadWires& dead_wires)
{
    const std::vector<sightings_t> sightings =
        sight_points(cluster, filled_in_path(cluster, 10 * mm), dead_wires);
    std::vector<int> groups;
    for (const Blob* blob : cluster.children())
        groups.push_back(group_of_blob(cluster, *blob, sightings));
    return groups;
}

/// Whether a short piece touches the track's end and goes on in its direction.
bool continues_track(const Cluster& piece, const Cluster& track, const geo_point_t& end)
{
    if (!(piece.get_length() < 500 * mm && sampled_distance(piece, track, 5 * mm) < 5 * mm)) return false;
    const double from_end = piece.get_closest_dis(end);
    if (!(from_end < 100 * mm)) return false;

    const geo_vector_t track_dir = track.vhough_transform(end, 150 * mm);
    const geo_vector_t piece_dir = piece.vhough_transform(end, 150 * mm);
    return (degrees(track_dir.angle(piece_dir)) > 145_deg && piece.get_length() < 300 * mm &&
            from_end < 30 * mm) ||
           degrees(std::max(tilt(track_dir), tilt(piece_dir))) < 3_deg;
}

/// Whether a piece is close to the track and mostly stays so.
bool hugs_track(const Cluster& piece, const Cluster& track)
{
    const bool is_short = piece.get_length() < 300 * mm;
    const double max_gap = is_short ? 50 * mm : 25 * mm;
    if (!(sampled_distance(piece, track, max_gap) < max_gap)) return false;

    constexpr double reach = 100 * mm;
    const auto nnear = std::ranges::count_if(std::views::iota(0, piece.npoints()), [&](int index) {
        return track.get_closest_dis(piece.point3d(index), reach) < reach;
    });
    return static_cast<double>(nnear) > (is_short ? 0.7 : 0.85) * piece.npoints();
}

/// Whether a piece that hugs the track is really where another track, of which `other` is a part, crosses it.
bool lines_up_with(const Cluster& piece, const Cluster& other)
{
    return piece.get_length() >= 50 * mm && other.get_length() >= 100 * mm &&
           sampled_distance(piece, other, 150 * mm) < 150 * mm &&
           degrees(alignment(piece.get_pca_axis(0), other.get_pca_axis(0))) > 75_deg;
}

/// Takes the pieces for which a test holds out of a list. Both lists keep their order.
template <typename Test>
std::vector<Cluster*> extract_if(std::vector<Cluster*>& pieces, Test test)
{
    std::vector<Cluster*> extracted;
    std::vector<Cluster*> left;
    for (Cluster* piece : pieces)
        (test(*piece) ? extracted : left).push_back(piece);
    pieces = std::move(left);
    return extracted;
}

void absorb(Cluster& host, const std::vector<Cluster*>& pieces)
{
    for (Cluster* piece : pieces) {
        host.take_children(*piece);
        host.grouping()->destroy_child(piece);
        KORVEX_ASSERT(piece == nullptr);
    }
    if (!pieces.empty()) host.drop_caches();
}

/// Gives the track, the remainder and the pieces that stay apart.
std::vector<Cluster*> share_out_pieces(Cluster& track, const geo_point_t& end, std::vector<Cluster*> pieces)
{
    absorb(track,
           extract_if(pieces, [&](const Cluster& piece) { return continues_track(piece, track, end); }));

    std::vector<Cluster*> apart =
        extract_if(pieces, [&](const Cluster& piece) { return hugs_track(piece, track); });
    const std::vector<Cluster*> recovered = extract_if(apart, [&](const Cluster& piece) {
        return std::ranges::any_of(pieces,
                                   [&](const Cluster* other) { return lines_up_with(piece, *other); });
    });

    Cluster& remainder = track.grouping()->make_child();
    absorb(remainder, pieces);
    absorb(remainder, recovered);
    apart.insert(apart.begin(), {&track, &remainder});
    return apart;
}

} // namespace

std::vector<Cluster*> Separate_1(bool use_ctpc, Cluster* cluster,
                                 const std::vector<geo_point_t>& /*boundary_points*/,
                                 const std::vector<geo_point_t>& independent_points,
                                 const dead_winds_t& dead_u_index, const dead_winds_t& dead_v_index,
                                 const dead_winds_t& dead_w_index, double length)
{
    const TrackEnds ends = find_track_ends(*cluster, independent_points, length);
    cluster->dijkstra_shortest_paths(ends.start_index, use_ctpc);
    cluster->cal_shortest_path(ends.end_index);

    Grouping& grouping = *cluster->grouping();
    const std::vector<int> groups = group_blobs(*cluster, {dead_u_index, dead_v_index, dead_w_index});
    Grouping::child_group_type halves = grouping.separate(cluster, groups, true);
    KORVEX_ASSERT(cluster == nullptr);

    std::vector<Cluster*> pieces;
    if (Cluster* rest = halves[remainder_group]) {
        for (const auto& [id, piece] : grouping.separate(rest, Separate_2(rest, 50 * mm), true))
            pieces.push_back(piece);
    }
    Cluster* track = halves[track_group];
    return track ? share_out_pieces(*track, ends.end, std::move(pieces)) : pieces;
}

} // namespace Korvex::PointCloud::Facade
