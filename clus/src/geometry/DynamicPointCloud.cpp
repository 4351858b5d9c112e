#include "KorvexClus/DynamicPointCloud.h"

#include "KorvexClus/Facade_Cluster.h"
#include "facade/Rounding.h"
#include "geometry/HoughVote.h"
#include "geometry/Paths.h"
#include "index/VoteCells.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr int min_tolerance = 24 * mm;
constexpr int max_tolerance = 130 * mm;

/// The share of a point that has no blob, or whose blob has no charge. Every other share is positive, which
/// the certain winner of HoughVote.h relies on.
constexpr double no_share = -1;

} // namespace

ProbeRow::ProbeRow(const geo_point_t& from, const geo_vector_t& dir_unnormed, double range, double step,
                   Degrees angle)
    : start(from),
      dir(dir_unnormed.norm()),
      count(truncated(range / step) + 1),
      spacing(range / count),
      opening(std::sin(radians(angle)))
{
}

int ProbeRow::tolerance(int k) const
{
    // In whole millimetres, as the probe rows of index/ExtensionProbes.cpp keep it in a byte.
    return std::clamp(truncated(k * spacing * opening), min_tolerance, max_tolerance);
}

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

void DynamicPointCloud::add_point(const geo_point_t& point, const Cluster* cluster, const Blob* blob,
                                  const std::array<int, nplanes>& winds)
{
    m_pc3d.add(point);
    m_clusters.push_back(cluster);
    m_charge_shares.push_back(blob && blob->charge() > 0 ? blob->charge() / blob->npoints() : no_share);
    for (const int plane : all_planes)
        m_winds[plane].push_back(winds[plane]);
}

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
    const ProbeRow row(p_test, dir_unmorm, range, step, angle);
    for (int k = 0; k < row.count; ++k) {
        const int tolerance = row.tolerance(k);
        add_point(row.point(k), cluster, nullptr, {tolerance, tolerance, tolerance});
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
    return {dis, index < 0 ? nullptr : m_clusters[index], index};
}

/// The points that can vote, sorted into cells, and a vote to fill that keeps its room from one search to the
/// next.
class DynamicPointCloud::Voters {
public:
    /// A point that votes, with its share of its blob's charge.
    struct Voter {
        geo_point_t at;
        double share;
    };

    Voters(const Simple3DPointCloud::points_type& columns, const std::vector<double>& shares)
        : m_cells(columns, shares.size(), [&](std::size_t index) { return shares[index] != no_share; })
    {
        // A copy in the cells' order, which a vote then reads in a row rather than from all over the cloud.
        m_in_cell_order.reserve(m_cells.places().size());
        for (const std::size_t index : m_cells.places())
            m_in_cell_order.push_back(
                {{columns[0][index], columns[1][index], columns[2][index]}, shares[index]});
    }

    const VoteCells& cells() const { return m_cells; }

    /// Calls `visit(voter, r2)` for each voter nearer than `dis` to `origin`, in the order of
    /// `cells().visit`.
    template <typename Visit>
    void visit(const geo_point_t& origin, double dis, Visit visit) const
    {
        m_cells.visit_positions(
            origin, dis,
            [&](std::size_t position) -> const geo_point_t& { return m_in_cell_order[position].at; },
            [&](std::size_t position, double r2) { visit(m_in_cell_order[position], r2); });
    }

    HoughVote& scratch_vote() const
    {
        m_scratch_vote.clear();
        return m_scratch_vote;
    }

private:
    VoteCells m_cells;
    std::vector<Voter> m_in_cell_order; ///< in the order of the cells' places
    mutable HoughVote m_scratch_vote{HoughParamSpace::theta_phi};
};

const DynamicPointCloud::Voters& DynamicPointCloud::voters() const
{
    // By the number of points and the columns' identity: a copy or a move of the cloud has columns of its
    // own.
    if (!m_voters || m_voters->cells().npoints() != get_num_points() ||
        &m_voters->cells().columns() != &m_pc3d.points())
        m_voters = std::make_shared<const Voters>(m_pc3d.points(), m_charge_shares);
    return *m_voters;
}

std::pair<double, double> DynamicPointCloud::hough_transform(const geo_point_t& origin, double dis) const
{
    constexpr double full_weight_range = 100 * mm;
    const auto cast = [&](HoughVote& vote, const geo_point_t& point, double share, double r2) {
        const double falloff = std::min(1.0, full_weight_range / std::sqrt(r2));
        vote.add(point - origin, share * (falloff * falloff));
    };
    // Where no point votes by cells, none votes in the search either, so the cells' winner stands.
    const auto by_cells = [&](HoughVote& vote) {
        voters().visit(origin, dis,
                       [&](const Voters::Voter& voter, double r2) { cast(vote, voter.at, voter.share, r2); });
        return true;
    };
    const auto by_search = [&](HoughVote& vote) {
        for (const auto& [index, r2] : m_pc3d.kd().radius(dis * dis, origin)) {
            if (m_charge_shares[index] != no_share)
                cast(vote, m_pc3d.point(index), m_charge_shares[index], r2);
        }
        return true;
    };
    const auto cells = [&] { return &voters().cells(); };
    HoughVote fresh(HoughParamSpace::theta_phi);
    HoughVote& vote = dis >= 0 ? voters().scratch_vote() : fresh;
    return *winner_by_cells_first(vote, dis, cells, by_cells, by_search);
}

geo_vector_t DynamicPointCloud::vhough_transform(const geo_point_t& origin, double dis) const
{
    return hough_direction(hough_transform(origin, dis), HoughParamSpace::theta_phi);
}

} // namespace Korvex::PointCloud::Facade
