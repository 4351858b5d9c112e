/*
 * Gathers points from clusters, paths and rays into parallel columns, then answers neighbour
 * queries in each wire plane and finds the main direction of charge around a point. A point's
 * index is the same in the 3D cloud, the 2D clouds and the columns beside them, which is what
 * links a hit to its cluster. The 2D clouds and the voting cells are brought up to date on the
 * first query after points were added. Points without a share of charge can be found by the
 * queries but do not vote.
 */
#include "KorvexClus/DynamicPointCloud.h"

#include "KorvexClus/Facade_Cluster.h"
#include "facade/Rounding.h"
#include "geometry/HoughVote.h"
#include "geometry/Paths.h"

#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr int min_tolerance = 24 * mm;
constexpr int max_tolerance = 130 * mm;

/// The share of a point that has no blob, or whose blob has no charge.
constexpr double no_share = -1;

} // namespace

// The count is rounded up past range / step and the spacing shrunk to suit: range 12 and step 5
// give 3 points at 0, 4 and 8, so the end of the range is not reached. The spacing is computed
// from count, so count must stay declared before it.
ProbeRay::ProbeRay(const geo_point_t& from, const geo_vector_t& dir_unnormed, double range, double step,
                   Degrees angle)
    : start(from),
      dir(dir_unnormed.norm()),
      count(truncated(range / step) + 1),
      spacing(range / count),
      opening(std::sin(radians(angle)))
{
}

// The width of the cone at point k, kept between the two limits. With an opening of 30 degrees it
// is about 50 mm at 100 mm, while 20 mm along gives 24 and 400 mm along gives 130.
int ProbeRay::tolerance(int k) const
{
    return std::clamp(truncated(k * spacing * opening), min_tolerance, max_tolerance);
}

// Projects only the points added since the last call, starting at the number plane 0 already
// holds. This works because points are appended and keep their order, so 2D and 3D indices agree.
const Multi2DPointCloud& DynamicPointCloud::pc2d() const
{
    for (std::size_t index = m_pc2d.get_num_points(0); index < get_num_points(); ++index)
        m_pc2d.add(m_pc3d.point(index));
    return m_pc2d;
}

void DynamicPointCloud::reserve(std::size_t npoints)
{
    for (std::vector<double>& column : m_pc3d.points())
        column.reserve(npoints);
    for (const int plane : all_planes) {
        for (std::vector<double>& column : m_pc2d.points(plane))
            column.reserve(npoints);
        m_winds[plane].reserve(npoints);
    }
    m_clusters.reserve(npoints);
    m_charge_shares.reserve(npoints);
}

// Each column must grow by one entry here, or the indices shared between them drift apart. A
// blob's charge is split evenly over its points: charge 12 over 4 points gives each a share of 3.
void DynamicPointCloud::add_point(const geo_point_t& point, const Cluster* cluster, const Blob* blob,
                                  const std::array<int, nplanes>& winds)
{
    m_pc3d.add(point);
    m_clusters.push_back(cluster);
    m_charge_shares.push_back(blob && blob->charge() > 0 ? blob->charge() / blob->npoints() : no_share);
    for (const int plane : all_planes)
        m_winds[plane].push_back(winds[plane]);
}

// With a nonzero flag the points come from a path filled in at the given step; they have no blob,
// so they cannot vote, and m_winds holds a tolerance for them. With flag 0 step is ignored and
// m_winds holds wire indices.
void DynamicPointCloud::add_points(const Cluster* cluster, int flag, double step)
{
    if (flag != 0) {
        for (const geo_point_t& point : filled_in_path(*cluster, step))
            add_point(point, cluster, nullptr, {min_tolerance, min_tolerance, min_tolerance});
        return;
    }
    const Cluster::wire_indices_t& wires = cluster->wire_indices();
    for (int index = 0; index < cluster->npoints(); ++index) {
        add_point(cluster->point3d(index), cluster, cluster->blob_with_point(index),
                  {wires[0].at(index), wires[1].at(index), wires[2].at(index)});
    }
}

void DynamicPointCloud::add_points(const Cluster* cluster, const geo_point_t& p_test,
                                   const geo_vector_t& dir_unmorm, double range, double step, Degrees angle)
{
    const ProbeRay ray(p_test, dir_unmorm, range, step, angle);
    for (int k = 0; k < ray.count; ++k) {
        const int tolerance = ray.tolerance(k);
        add_point(ray.point(k), cluster, nullptr, {tolerance, tolerance, tolerance});
    }
}

std::vector<DynamicPointCloud::point_info_t>
DynamicPointCloud::get_2d_points_info(const geo_point_t& p, double radius, int plane) const
{
    const kd_results_t hits = pc2d().get_closest_2d_index_radius(p, radius, plane);
    std::vector<point_info_t> found;
    found.reserve(hits.size());
    for (const auto& [index, r2] : hits)
        found.emplace_back(std::sqrt(r2), m_clusters[index], index);
    return found;
}

DynamicPointCloud::point_info_t DynamicPointCloud::get_closest_2d_point_info(const geo_point_t& p, int plane,
                                                                             double reach) const
{
    const auto [index, dis] = pc2d().get_closest_2d_dis(p, plane, reach);
    // A negative index means that no point was found, and must not be used to look up a cluster.
    return {dis, index < 0 ? nullptr : m_clusters[index], index};
}

/// The points that can vote, sorted into cubic cells, so that a vote visits only the cells within its reach.
class DynamicPointCloud::VoteCells {
public:
    VoteCells(const Simple3DPointCloud::points_type& columns, const std::vector<double>& shares)
        : m_npoints(shares.size())
    {
        BoundingBox bounds;
        for (std::size_t index = 0; index < shares.size(); ++index) {
            if (shares[index] != no_share)
                bounds.extend(Point(columns[0][index], columns[1][index], columns[2][index]));
        }
        // The box was never extended, so no point can vote. The voters stay empty, which visit
        // checks before it touches the grid.
        if (bounds.low.x() > bounds.high.x()) return;

        double volume = 1;
        for (std::size_t axis = 0; axis < 3; ++axis)
            volume *= bounds.high[axis] - bounds.low[axis] + cell_size;
        // Cells grow beyond 125 mm only when the box would need more than about 2^21 of them. A
        // cube of 20,000 mm a side gives 20,125 / 128, or about 157 mm, and 128 cells along each
        // axis.
        m_cell = std::max(cell_size, std::cbrt(volume / max_cells));
        for (std::size_t axis = 0; axis < 3; ++axis) {
            m_origin[axis] = bounds.low[axis];
            m_size[axis] = truncated((bounds.high[axis] - bounds.low[axis]) / m_cell) + 1;
        }

        // Sorted by cell, each cell keeping the points' own order.
        std::vector<std::size_t> cells(shares.size());
        // The extra entry lets cell c run from m_first[c] to m_first[c + 1]. Counts go one slot
        // late, so counts of 2, 0 and 3 are stored as 0, 2, 0, 3 and sum up to 0, 2, 2, 5.
        m_first.assign(static_cast<std::size_t>(m_size[0]) * m_size[1] * m_size[2] + 1, 0);
        for (std::size_t index = 0; index < shares.size(); ++index) {
            if (shares[index] == no_share) continue;
            cells[index] = cell_at({columns[0][index], columns[1][index], columns[2][index]});
            ++m_first[cells[index] + 1];
        }
        std::partial_sum(m_first.begin(), m_first.end(), m_first.begin());
        m_voters.resize(m_first.back());
        // Write positions advance in a copy, as m_first must keep the start of each cell.
        std::vector<std::size_t> next(m_first.begin(), m_first.end() - 1);
        for (std::size_t index = 0; index < shares.size(); ++index) {
            if (shares[index] != no_share)
                m_voters[next[cells[index]]++] = {columns[0][index], columns[1][index], columns[2][index],
                                                  shares[index]};
        }
    }

    std::size_t npoints() const { return m_npoints; }

    /// A vote to fill, which keeps its room from one search to the next.
    HoughVote& scratch_vote() const
    {
        m_scratch_vote.clear();
        return m_scratch_vote;
    }

    /// Each point within `dis` of `origin` votes as the search over the cloud would have it vote.
    template <typename Vote>
    void visit(const geo_point_t& origin, double dis, Vote vote) const
    {
        if (m_voters.empty()) return;
        std::array<int, 3> low{};
        std::array<int, 3> high{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = index_on(axis, origin[axis] - dis - 1 * mm);
            high[axis] = index_on(axis, origin[axis] + dis + 1 * mm);
        }
        const double max_r2 = dis * dis;
        for (int i = low[0]; i <= high[0]; ++i) {
            const double gap_x = gap_to_cell(0, i, origin.x());
            for (int j = low[1]; j <= high[1]; ++j) {
                // Only the cells of a row that the sphere reaches, with a millimetre to spare for rounding.
                const double gap_y = gap_to_cell(1, j, origin.y());
                const double across2 = gap_x * gap_x + gap_y * gap_y;
                if (across2 >= max_r2) continue;
                // Half the length of the row inside the sphere: for dis 100 and gaps of 60 and 0
                // it is 80 mm, plus the one to spare.
                const double half = std::sqrt(max_r2 - across2) + 1 * mm;
                const int first = std::max(low[2], index_on(2, origin.z() - half));
                const int last = std::min(high[2], index_on(2, origin.z() + half));
                // Cells that differ only along z are numbered consecutively, so the whole stretch
                // from first to last is a single run of voters. The numbering must match cell_at.
                const std::size_t row = (static_cast<std::size_t>(i) * m_size[1] + j) * m_size[2];
                visit_run(origin, max_r2, m_first[row + first], m_first[row + last + 1], vote);
            }
        }
    }

private:
    /// How far `value` lies outside the cell `index` on an axis, the cell widened by a millimetre.
    double gap_to_cell(std::size_t axis, int index, double value) const
    {
        const double low = m_origin[axis] + index * m_cell - 1 * mm;
        const double high = m_origin[axis] + (index + 1) * m_cell + 1 * mm;
        return std::max({0.0, low - value, value - high});
    }

    /// The voters from `begin` to `end` that lie nearer than the root of `max_r2`.
    template <typename Vote>
    void visit_run(const geo_point_t& origin, double max_r2, std::size_t begin, std::size_t end,
                   Vote& vote) const
    {
        constexpr std::size_t chunk = 64;
        std::array<double, chunk> r2s;
        for (std::size_t first = begin; first < end; first += chunk) {
            const std::size_t n = std::min(chunk, end - first);
            const Voter* voters = m_voters.data() + first;
            // The squared distance as the search adds it up, which the falloff then takes.
            for (std::size_t k = 0; k < n; ++k) {
                const double dx = origin.x() - voters[k].x;
                const double dy = origin.y() - voters[k].y;
                const double dz = origin.z() - voters[k].z;
                r2s[k] = dx * dx + dy * dy + dz * dz;
            }
            for (std::size_t k = 0; k < n; ++k) {
                if (r2s[k] < max_r2)
                    vote(geo_point_t(voters[k].x, voters[k].y, voters[k].z), voters[k].share, r2s[k]);
            }
        }
    }

    static constexpr double cell_size = 125 * mm;
    static constexpr double max_cells = 1 << 21;

    struct Voter {
        double x, y, z, share;
    };

    // Values outside the grid go to its edge cells, and clamping comes before the cast because
    // converting a double that does not fit an int is undefined. With 9 cells of 125 mm from 0,
    // -10 gives 0, 130 gives 1 and 5000 gives 8.
    int index_on(std::size_t axis, double value) const
    {
        const double cells = std::floor((value - m_origin[axis]) / m_cell);
        return static_cast<int>(std::clamp(cells, 0.0, m_size[axis] - 1.0));
    }

    std::size_t cell_at(const Point& point) const
    {
        return (static_cast<std::size_t>(index_on(0, point.x())) * m_size[1] + index_on(1, point.y())) *
                   m_size[2] +
               index_on(2, point.z());
    }

    std::size_t m_npoints;
    std::array<double, 3> m_origin{};
    double m_cell = cell_size;
    std::array<int, 3> m_size{};
    std::vector<std::size_t> m_first;
    std::vector<Voter> m_voters;
    mutable HoughVote m_scratch_vote{HoughParamSpace::theta_phi};
};

// A changed number of points triggers a full rebuild, so a reference from an earlier call may no
// longer be valid after points are added.
const DynamicPointCloud::VoteCells& DynamicPointCloud::vote_cells() const
{
    if (!m_vote_cells || m_vote_cells->npoints() != get_num_points())
        m_vote_cells = std::make_shared<const VoteCells>(m_pc3d.points(), m_charge_shares);
    return *m_vote_cells;
}

std::pair<double, double> DynamicPointCloud::hough_transform(const geo_point_t& origin, double dis) const
{
    constexpr double full_weight_range = 100 * mm;
    const auto vote_of = [&](HoughVote& vote) {
        return [&](const geo_point_t& point, double share, double r2) {
            // Full weight up to 100 mm, then falling with the square of the distance: a point at
            // 200 mm counts a quarter. At the origin itself the quotient is infinite and the
            // minimum makes it 1.
            const double falloff = std::min(1.0, full_weight_range / std::sqrt(r2));
            vote.add(point - origin, share * (falloff * falloff));
        };
    };

    // Cell by cell, the votes come in another order than from the search, and a sum of many may differ in its
    // last bits. Only when that could decide the winner is the vote taken again in the search's order.
    const VoteCells& cells = vote_cells();
    HoughVote& by_cells = cells.scratch_vote();
    cells.visit(origin, dis, vote_of(by_cells));
    if (const auto winner = by_cells.certain_winner()) return *winner;

    HoughVote vote(HoughParamSpace::theta_phi);
    const Simple3DPointCloud::points_type& columns = m_pc3d.points();
    for (const auto& [index, r2] : m_pc3d.kd().radius(dis * dis, origin)) {
        const double share = m_charge_shares[index];
        if (share != no_share)
            vote_of(vote)(geo_point_t(columns[0][index], columns[1][index], columns[2][index]), share, r2);
    }
    return vote.winner();
}

geo_vector_t DynamicPointCloud::vhough_transform(const geo_point_t& origin, double dis) const
{
    return hough_direction(hough_transform(origin, dis), HoughParamSpace::theta_phi);
}

} // namespace Korvex::PointCloud::Facade
