// Which live clusters touch which dead regions. A live blob touches a dead one when they share a tick and,
// allowing a gap of some wires, a wire in every plane. Rather than test every live cluster against every dead
// one, the live blobs are filed by where they lie in ticks and in the wires of the third plane, and each dead
// blob asks only the cells it could touch.

#include "steps/common/DeadContacts.h"

#include "steps/common/ClusterLinks.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Korvex::PointCloud::Facade {

namespace {

using coord_t = std::int64_t;

/// The closed range between two coordinates, whichever is the greater.
struct Hull {
    coord_t low;
    coord_t high;
};

Hull hull(coord_t a, coord_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

coord_t floor_div(coord_t value, coord_t step)
{
    return value / step - static_cast<coord_t>(value % step != 0 && value < 0);
}

// Two blobs that touch have ticks and wires whose hulls below meet (the hulls cover a blob with no ticks or
// wires too), so that a search of the hulls misses none; `touches` then decides.
Hull tick_hull(const Blob& blob)
{
    return hull(blob.slice_index_min(), coord_t{blob.slice_index_max()} - 1);
}

Hull w_wire_hull(const Blob& blob, int offset)
{
    return hull(coord_t{blob.w_wire_index_min()} - offset, coord_t{blob.w_wire_index_max()} - 1 + offset);
}

bool touches(const Blob& live, const Blob& dead, int offset)
{
    return live.slice_index_min() < dead.slice_index_max() &&
           dead.slice_index_min() < live.slice_index_max() && live.overlap_fast(dead, offset);
}

/// The order of a cluster's blobs in its map by time.
bool earlier_in_time(const Blob* a, const Blob* b)
{
    if (a->slice_index_min() != b->slice_index_min()) return a->slice_index_min() < b->slice_index_min();
    return blob_less(a, b);
}

/// The live blobs, each in the square cell of ticks and w wires where its hulls begin. Cells come in sizes
/// that double, and a blob goes to the finest in which it fits, so that a few long blobs do not make every
/// cell large.
class LiveBlobGrid {
public:
    struct Entry {
        const Blob* blob;
        std::size_t cluster; ///< its position among the clusters given
    };

    explicit LiveBlobGrid(const std::vector<Cluster*>& clusters)
    {
        std::vector<entries_t> by_level;
        for (std::size_t cluster = 0; cluster < clusters.size(); ++cluster) {
            for (const Blob* blob : clusters[cluster]->children()) {
                const Hull ticks = tick_hull(*blob);
                const Hull wires = w_wire_hull(*blob, 0);
                const coord_t extent = std::max(ticks.high - ticks.low, wires.high - wires.low) + 1;
                std::size_t level = 0;
                while ((finest_cell << level) < extent)
                    ++level;
                if (by_level.size() <= level) by_level.resize(level + 1);
                const coord_t size = finest_cell << level;
                by_level[level].push_back(
                    {{floor_div(ticks.low, size), floor_div(wires.low, size)}, {blob, cluster}});
            }
        }
        for (std::size_t level = 0; level < by_level.size(); ++level) {
            if (by_level[level].empty()) continue;
            std::ranges::sort(by_level[level], {}, &std::pair<Cell, Entry>::first);
            m_levels.push_back({finest_cell << level, std::move(by_level[level])});
        }
    }

    /// Calls `visit` with every live blob that touches `dead`, in no particular order.
    template <typename Visit>
    void visit_touching(const Blob& dead, int offset, Visit&& visit) const
    {
        const Hull ticks = tick_hull(dead);
        const Hull wires = w_wire_hull(dead, offset);
        for (const Level& level : m_levels) {
            // A blob of this level begins at most a cell before the range that it meets.
            const coord_t size = level.size;
            const coord_t first_column = floor_div(wires.low - size + 1, size);
            const coord_t last_column = floor_div(wires.high, size);
            const coord_t last_row = floor_div(ticks.high, size);
            const auto& entries = level.entries;
            auto it = seek(entries, entries.begin(), {floor_div(ticks.low - size + 1, size), first_column});
            while (it != entries.end() && it->first.row <= last_row) {
                if (it->first.column < first_column) {
                    it = seek(entries, it, {it->first.row, first_column});
                } else if (it->first.column > last_column) {
                    it = seek(entries, it, {it->first.row + 1, first_column});
                } else {
                    if (touches(*it->second.blob, dead, offset)) visit(it->second);
                    ++it;
                }
            }
        }
    }

private:
    static constexpr coord_t finest_cell = 8;

    struct Cell {
        coord_t row;
        coord_t column;
        auto operator<=>(const Cell&) const = default;
    };

    using entries_t = std::vector<std::pair<Cell, Entry>>;

    struct Level {
        coord_t size;
        entries_t entries;
    };

    /// The first entry from `it` on that is not before `cell`.
    static entries_t::const_iterator seek(const entries_t& entries, entries_t::const_iterator it,
                                          const Cell& cell)
    {
        return std::lower_bound(it, entries.end(), cell,
                                [](const auto& entry, const Cell& bound) { return entry.first < bound; });
    }

    std::vector<Level> m_levels; ///< finest first, only those that hold blobs
};

/// For one dead cluster at a time, the first touching blob of each live cluster, in the order of
/// `Cluster::is_connected`: the dead blobs in their cluster's time order, then the live blobs in theirs.
class FirstTouches {
public:
    explicit FirstTouches(std::size_t nlive) : m_dead_of(nlive, none), m_dead_blob_of(nlive), m_blob_of(nlive)
    {
    }

    void note(std::size_t dead_cluster, std::size_t dead_blob, const LiveBlobGrid::Entry& live)
    {
        const std::size_t cluster = live.cluster;
        if (m_dead_of[cluster] != dead_cluster) {
            m_dead_of[cluster] = dead_cluster;
            m_dead_blob_of[cluster] = dead_blob;
            m_blob_of[cluster] = live.blob;
            m_touched.push_back(cluster);
        } else if (m_dead_blob_of[cluster] == dead_blob && earlier_in_time(live.blob, m_blob_of[cluster])) {
            m_blob_of[cluster] = live.blob;
        }
    }

    /// The live clusters noted since the last call, and their first blobs.
    template <typename Take>
    void take(Take&& take_one)
    {
        for (const std::size_t cluster : m_touched)
            take_one(cluster, m_blob_of[cluster]);
        m_touched.clear();
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> m_dead_of;
    std::vector<std::size_t> m_dead_blob_of;
    std::vector<const Blob*> m_blob_of;
    std::vector<std::size_t> m_touched;
};

/// A live cluster's first blob that touches a dead cluster.
struct Touch {
    std::size_t live;
    std::size_t dead;
    const Blob* blob;
};

/// For each dead cluster in turn, the live clusters that touch it, each with its first blob to do so.
std::vector<Touch> touches_of(const std::vector<Cluster*>& live_clusters,
                              const std::vector<Cluster*>& dead_clusters, int offset)
{
    std::vector<Touch> touches_found;
    const LiveBlobGrid grid(live_clusters);
    FirstTouches first(live_clusters.size());
    for (std::size_t dead = 0; dead < dead_clusters.size(); ++dead) {
        std::size_t dead_blob = 0;
        for (const auto& [start, blobs] : dead_clusters[dead]->time_blob_map()) {
            for (const Blob* theirs : blobs) {
                grid.visit_touching(*theirs, offset, [&](const LiveBlobGrid::Entry& live) {
                    first.note(dead, dead_blob, live);
                });
                ++dead_blob;
            }
        }
        first.take([&](std::size_t live, const Blob* blob) { touches_found.push_back({live, dead, blob}); });
    }
    return touches_found;
}

/// The contacts of each dead cluster that any live one touches, in the order in which a loop over the live
/// clusters and then the dead ones would find them.
std::vector<std::vector<Contact>> contacts_of(std::vector<Touch> touches_found,
                                              const std::vector<Cluster*>& live_clusters, std::size_t ndead)
{
    std::ranges::sort(touches_found, [](const Touch& a, const Touch& b) {
        return std::tie(a.live, a.dead) < std::tie(b.live, b.dead);
    });
    std::vector<std::vector<Contact>> contacts;
    std::vector<std::size_t> list_of(ndead, std::numeric_limits<std::size_t>::max());
    for (const Touch& touch : touches_found) {
        if (list_of[touch.dead] == std::numeric_limits<std::size_t>::max()) {
            list_of[touch.dead] = contacts.size();
            contacts.emplace_back();
        }
        contacts[list_of[touch.dead]].push_back({live_clusters[touch.live], touch.blob});
    }
    return contacts;
}

} // namespace

std::vector<std::vector<Contact>> find_contacts(const Grouping& live_grouping, const Grouping& dead_grouping,
                                                int offset)
{
    // The dead blobs come to life first, as they print their corners when they do.
    std::vector<Cluster*> dead_clusters = dead_grouping.children();
    sort_clusters(dead_clusters);
    const std::vector<Cluster*> live_clusters = longest_first(live_grouping);
    // Without a pair nothing more is read, so no blob of the other side comes to life here.
    if (live_clusters.empty() || dead_clusters.empty()) return {};
    return contacts_of(touches_of(live_clusters, dead_clusters, offset), live_clusters, dead_clusters.size());
}

} // namespace Korvex::PointCloud::Facade
