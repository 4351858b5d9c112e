// A cluster's hash, its text forms and its consistency check.

#include "KorvexClus/Facade_Cluster.h"

#include "facade/Hashing.h"

#include <iostream>

namespace Korvex::PointCloud::Facade {

namespace {

/// Tells the log, if there is one, what the consistency check found.
class Findings {
public:
    // A null log is allowed: the checks then run the same way and give the same verdict, only in
    // silence.
    explicit Findings(Log::logptr_t log) : m_log(std::move(log)) {}

    template <typename... Args>
    void note(const char* message, const Args&... args) const
    {
        // Each argument is turned into text before the message is filled in, so a type needs no
        // fmt formatter of its own. The placeholders must therefore stay plain `{}`: a numeric
        // format such as `{:d}` would meet a string. The runtime message also means that a
        // mismatch between placeholders and arguments shows only when the line runs.
        if (m_log) m_log->debug(fmt::runtime(message), String::format("%s", args)...);
    }

    /// Notes a fault and gives the verdict, false.
    template <typename... Args>
    bool fault(const char* message, const Args&... args) const
    {
        note(message, args...);
        return false;
    }

private:
    Log::logptr_t m_log;
};

// Both lists are read at the same position, so `sanity` calls this only once the scoped nodes and
// the children are equal in number. A difference in order is noted but leaves the verdict alone.
void note_misplaced_blobs(const Cluster& cluster, const Findings& findings)
{
    for (std::size_t position = 0; position < cluster.nchildren(); ++position) {
        const Blob* scoped = cluster.kd_blobs()[position];
        const Blob* child = cluster.children()[position];
        if (scoped == child) continue;
        findings.note("cluster sanity: scoped node facade Blob differs from cluster child at {}", position);
        // The scoped side may be null, so it is printed only when there is a blob to dereference.
        if (scoped) findings.note("cluster sanity: \tscoped blob: {}", *scoped);
        findings.note("cluster sanity: \tfacade blob: {}", *child);
    }
}

bool tree_holds_the_blobs_points(const Cluster& cluster, const Findings& findings)
{
    const Cluster::kd3d_t& tree = cluster.kd3d();
    const Blob* previous = nullptr;
    std::vector<geo_point_t> points;
    for (std::size_t index = 0; index < tree.npoints(); ++index) {
        const std::size_t major = tree.major_index(index);
        const std::size_t minor = tree.minor_index(index);
        const Blob* blob = cluster.blob_with_point(index);
        if (!blob) return findings.fault("cluster sanity: scoped node facade not a Blob at majind={}", major);

        // The points of a blob are fetched only when the blob changes from one index to the next.
        // `previous` starts as null and `blob` is not null here, so the first pass always fetches.
        if (std::exchange(previous, blob) != blob) points = blob->points();
        // Guards the subscript below: for a blob of 4 points, `minor` may be 0 to 3, and 4 is a
        // fault.
        if (minor >= points.size()) {
            return findings.fault(
                "cluster sanity: minind={} is beyond scoped blob npts={} majind={}, blob is: {}", minor,
                points.size(), major, *blob);
        }
        // The comparison has no tolerance, so the tree must hold exactly the coordinates that the
        // blob gives.
        if (points[minor] != tree.point3d(index)) {
            return findings.fault(
                "cluster sanity: scoped point mismatch at minind={} majind={} spt={} kdpt={}, blob is: {}",
                minor, major, points[minor], tree.point3d(index), *blob);
        }
    }
    return true;
}

} // namespace

bool Cluster::sanity(const Log::logptr_t& log) const
{
    const Findings findings(log);
    // This is only a note; the checks go on and may still succeed.
    if (!m_node || !m_node->value.get_scoped(scope)) {
        findings.note("cluster sanity: note, not yet a scoped view {}", scope);
    }
    if (nchildren() == 0) return findings.fault("cluster sanity: no children blobs");

    const std::size_t nnodes = sv3d().nodes().size();
    if (nnodes == 0) return findings.fault("cluster sanity: no scoped nodes");
    if (npoints() == 0) return findings.fault("cluster sanity: no scoped points");

    const std::size_t nblocks = kd3d().nblocks();
    // Stops at the first blob that fails, which gets the same log, null or not, to report to.
    if (!std::ranges::all_of(children(), [&](const Blob* blob) { return blob->sanity(log); })) return false;
    if (nblocks != nnodes)
        return findings.fault("cluster sanity: k-d blocks={} scoped nodes={}", nblocks, nnodes);
    // Blocks and nodes are equal by now, so `nnodes` is also the number of k-d blocks that the
    // message names.
    if (nnodes != nchildren()) {
        return findings.fault("cluster sanity: k-d blocks={} cluster blobs={}", nnodes, nchildren());
    }
    note_misplaced_blobs(*this, findings);
    return tree_holds_the_blobs_points(*this, findings);
}

std::size_t Cluster::hash() const
{
    Hasher hasher;
    // Only the whole part of the length counts: 12.2 and 12.7 both add 12. Unless the length is
    // cached already, reading it needs the cluster to be in a grouping.
    hasher.add(static_cast<std::uint64_t>(get_length()));
    // Sorts a copy, so that the hash follows the order of `sort_blobs` while the cluster keeps its
    // children in their own order.
    children_type blobs = children();
    sort_blobs(blobs);
    for (const Blob* blob : blobs)
        hasher.add(blob->hash());
    return hasher.value();
}

std::string Cluster::dump() const
{
    // With no children both extents are all zeros, so an empty cluster can be dumped too.
    const auto [umin, vmin, wmin, tmin] = get_uvwt_min();
    const auto [umax, vmax, wmax, tmax] = get_uvwt_max();
    return fmt::format(" blobs {} points {} [{} {}] {} uvw {} {} {} {} {} {}", nchildren(), npoints(), tmin,
                       tmax, nchildren(), umin, umax, vmin, vmax, wmin, wmax);
}

void Cluster::print_blobs_info() const
{
    for (const Blob* blob : children()) {
        std::cout << fmt::format("U: {} {} V: {} {} W: {} {} T: {} {}\n", blob->u_wire_index_min(),
                                 blob->u_wire_index_max(), blob->v_wire_index_min(), blob->v_wire_index_max(),
                                 blob->w_wire_index_min(), blob->w_wire_index_max(), blob->slice_index_min(),
                                 blob->slice_index_max())
                  << std::flush;
    }
}

std::ostream& operator<<(std::ostream& out, const Cluster& cluster)
{
    const auto [umin, vmin, wmin, tmin] = cluster.get_uvwt_min();
    const auto [umax, vmax, wmax, tmax] = cluster.get_uvwt_max();
    std::cout << fmt::format("uvwt_min {} {} {} {}\n", umin, vmin, wmin, tmin)
              << fmt::format("uvwt_max {} {} {} {}\n", umax, vmax, wmax, tmax) << std::flush;

    // Hashing reads the length, so printing a cluster, unlike `dump`, depends on its grouping when
    // no length is cached.
    const std::size_t hash = cluster.hash();
    return out << "<Cluster [" << as_address(hash)
               << fmt::format("]: npts={} nblobs={}> u {} {} v {} {} w {} {} t {} {}", cluster.npoints(),
                              cluster.nchildren(), umin, umax, vmin, vmax, wmin, wmax, tmin, tmax);
}

} // namespace Korvex::PointCloud::Facade
