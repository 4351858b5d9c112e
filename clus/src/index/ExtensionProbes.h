#pragma once

#include "KorvexClus/DynamicPointCloud.h"
#include "KorvexUtil/BoundingBox.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace Korvex::PointCloud::Facade {

/// Rows of probe points laid from cluster ends, and whose probe rows each wire plane sees on top of most
/// points of a cluster.
///
/// A plane sees a point on a probe row when it sees it nearer than 75 mm to one of the probe row's probe
/// points, and nearer than that probe point's tolerance, or than 50 mm when the point lies on a dead wire.
/// That is the question a radius search over every probe point answers, but here a probe row keeps only its
/// start and step, and a coarse grid in each plane lists the probe rows that come near each cell. A query
/// then looks at the few probe rows of its cell, and on each only at the probe points that the line of the
/// probe row brings within reach. Those it places along the line, and measures as the search would only the
/// few that lie at the edge of their reach. Once one probe row of an owner covers the point, its others are
/// skipped. The points of a cluster are asked about together, cell by cell, so that the probe rows of a cell
/// are read once for all its points and only those that pass near some of them are tried.
///
/// What is asked is which owner a plane sees on top of most points. The owners are tried from the lowest,
/// each over the points of the cells its probe rows pass near, and one is left as soon as it can no longer
/// cover more points than the best before it. Once one covers every point, no later owner can win, and none
/// is tried.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md.
class ExtensionProbes {
public:
    using owner_t = std::uint32_t;
    using counts_t = std::array<int, nplanes>;

    /// Every point asked about lies within `bounds`, which are empty if there is none.
    ExtensionProbes(const WireViews& views, const BoundingBox& bounds);

    void add(owner_t owner, const ProbeRow& row);

    /// The owner whose probe rows a plane sees on top of the most points of a set, with how many points each
    /// plane sees on that owner's probe rows.
    struct Cover {
        owner_t owner;
        counts_t counts;
        bool operator==(const Cover&) const = default;
    };

    /// Of each plane, the owner whose probe rows it sees on top of most points, the lowest owner among
    /// equals, or none where it sees no point on any; and how many points each plane sees on no probe row.
    struct TopCovers {
        std::array<std::optional<Cover>, nplanes> of_plane;
        counts_t unique{};
    };

    /// `dead(index, plane)` tells whether a plane sees the point of that index on a dead wire.
    TopCovers top_covers(std::span<const geo_point_t> points, const std::function<bool(int, int)>& dead);

    /// How many probe rows there are.
    std::size_t size() const { return m_probe_rows.size(); }

private:
    /// A probe row as one plane sees it: its probe points lie on the line `start` + k `step`.
    struct alignas(64) Trace {
        std::array<double, 2> start;
        std::array<double, 2> step;
        double step2; ///< the squared length of the step
        double inverse_step2;
        int last; ///< the last probe point
        owner_t owner;
        std::uint32_t reaches; ///< where the reaches of its probe points begin
        std::uint8_t widest;   ///< the largest reach of a probe point off a dead wire, in mm
    };

    using box_t = std::array<std::array<double, 2>, 2>; ///< the lower and the upper corner in one plane

    /// The cells of one plane.
    struct Grid {
        std::array<double, 2> origin;
        double cell;
        double per_cell; ///< the inverse of `cell`
        std::array<int, 2> size;
        std::vector<std::vector<std::uint32_t>> probe_rows;
        std::vector<std::array<int, 2>> rows; ///< by column, the rows that the probe row being listed reaches

        /// The cell of a coordinate along an axis, kept on the grid.
        int cell_of(int axis, double value) const;
        std::size_t cell_at(const std::array<double, 2>& seen) const
        {
            return static_cast<std::size_t>(cell_of(0, seen[0])) * size[1] + cell_of(1, seen[1]);
        }
        std::vector<std::uint32_t>& at(int i, int j)
        {
            return probe_rows[static_cast<std::size_t>(i) * size[1] + j];
        }

        /// Whether a box lies wholly off the grid.
        bool misses(const box_t& box) const;
        /// Widens the rows of each column of cells that a box reaches to take it in, and the run of such
        /// `columns` likewise.
        void mark_rows(const box_t& box, std::array<int, 2>& columns);
        /// Lists a probe row in the rows marked in `columns`, and clears the marks. A cell lists its probe
        /// rows by owner, and an owner's in the order in which they were laid.
        void list_marked(std::uint32_t id, const std::array<int, 2>& columns,
                         const std::vector<Trace>& traces);
    };

    /// A point as one plane sees it.
    struct SeenPoint {
        std::size_t cell;
        std::array<double, 2> at;
        int index;
        bool dead;
    };

    /// Whether a probe point covers a point: it does, it does not, or it falls short by more than rounding
    /// can make up.
    enum class Reach { covers, misses, falls_short };

    /// A point asked about on one probe row, and where along the line of the probe row it lies, in steps.
    struct Query {
        std::uint32_t id;
        int plane;
        const std::array<double, 2>& point;
        bool dead;
        double along;
    };

    /// Where a plane sees some of the points asked about, with how many it sees there.
    struct Place {
        std::array<double, 2> at;
        bool dead;
        int weight;
        bool covered; ///< known to be, by a probe row tried
    };

    /// The places of one cell, and the probe rows that it lists.
    struct Run {
        const std::vector<std::uint32_t>* listed;
        box_t box; ///< around its places
        std::uint32_t first_place;
        std::uint32_t end_place;
        int npoints;
    };

    /// A probe row that passes near the points of a run.
    struct Listing {
        std::uint32_t run;
        std::uint32_t id;
    };

    void list_in_grid(std::uint32_t id, int plane);
    /// The rectangle that the probe points `first` to `last` of a probe row reach, with the cells' slack.
    box_t reach_of_row(const Trace& trace, int first, int last) const;
    /// The points as a plane sees them, cell by cell, and at one place side by side.
    std::vector<SeenPoint> seen_by(int plane, std::span<const geo_point_t> points,
                                   const std::function<bool(int, int)>& dead) const;
    static box_t box_around(std::span<const SeenPoint> seen);
    /// The places and runs of the points that a plane sees.
    void gather(int plane, std::span<const geo_point_t> points, const std::function<bool(int, int)>& dead);
    /// The owner that a plane sees on top of most points, the lowest among equals, with how many; and how
    /// many points it sees on no probe row.
    std::optional<std::pair<owner_t, int>> top_of_plane(int plane, int& unique);
    /// How many points the probe rows of one owner, listed run by run, cover; any number no larger than
    /// `to_beat` if they cannot cover more, which they could only where they pass near `most` points.
    int covered_in_runs(std::span<const Listing> listings, int plane, int to_beat, int most);
    /// How many of the points a plane sees on the probe rows of one owner.
    int covered_by_owner(owner_t owner, int plane, std::span<const geo_point_t> points,
                         const std::function<bool(int, int)>& dead) const;
    /// Whether a probe row that a cell lists passes near enough to some point of a box to cover it.
    static bool passes_near(const Trace& trace, const box_t& box);
    bool covers(std::uint32_t id, int plane, const std::array<double, 2>& point, bool dead) const;
    /// For a probe row whose probe points lie on top of one another, `apart2` from the point squared.
    bool covers_from_one_place(std::uint32_t id, int plane, const std::array<double, 2>& point, bool dead,
                               double apart2, double within) const;
    /// Whether one of the probe points `from` down to `to`, or `from` up to `to`, covers the point.
    bool covers_towards_start(const Query& query, int from, int to) const;
    bool covers_towards_end(const Query& query, int from, int to) const;
    /// Also gives the squared distance of the point from where the probe point is placed.
    Reach reach_of_probe_point(std::uint32_t id, int plane, const std::array<double, 2>& point, bool dead,
                               int k, double& placed2) const;
    std::array<double, 2> probe_seen(const ProbeRow& row, int plane, int k) const;

    WireViews m_views;
    std::vector<ProbeRow> m_probe_rows;
    std::array<std::vector<Trace>, nplanes> m_traces;
    std::vector<std::uint8_t> m_reaches; ///< of each probe row's probe points in turn, off a dead wire, in mm
    std::array<Grid, nplanes> m_grids;

    std::vector<std::vector<std::uint32_t>> m_rows_of; ///< by owner, the probe rows it laid

    // Of the points being asked about in one plane.
    std::vector<Place> m_places;
    std::vector<Run> m_runs;
    std::vector<std::vector<std::uint32_t>> m_near_of_run; ///< the probe rows tried on each run
    std::vector<Listing> m_group;                          ///< those of the owner being tried
};

} // namespace Korvex::PointCloud::Facade
