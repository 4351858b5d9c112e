// A cluster's local direction by Hough vote, and its overall shape by principal axes.

#include "KorvexClus/Facade_Cluster.h"

#include "geometry/Extremes.h"
#include "geometry/HoughVote.h"
#include "index/VoteCells.h"

#include <Eigen/Eigenvalues>

#include <bit>

namespace Korvex::PointCloud::Facade {

namespace {

/// The eigen-decomposition of the points' scatter about a centre.
class Scatter {
public:
    Scatter(const geo_point_t& center, const std::vector<geo_point_t>& points)
    {
        Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
        for (const geo_point_t& point : points) {
            const geo_vector_t offset = point - center;
            const Eigen::Map<const Eigen::Vector3d> column(offset.data());
            sum += column * column.transpose();
        }
        m_solver.compute(sum);
    }

    /// Rank 0 is the largest spread.
    double value(int rank) const { return m_solver.eigenvalues()(2 - rank); }
    geo_vector_t axis(int rank) const
    {
        const auto column = m_solver.eigenvectors().col(2 - rank);
        return geo_vector_t(column(0), column(1), column(2)).norm();
    }

private:
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> m_solver;
};

int checked_axis(int axis)
{
    if (axis < 0 || axis >= 3) raise<IndexError>("axis %d < 0 || axis >= 3", axis);
    return axis;
}

} // namespace

const std::vector<double>& Cluster::vote_weights() const
{
    // It follows the blobs of the view as they do. No weight that votes is negative, which the certain
    // winner of HoughVote.h relies on.
    std::vector<double>& weights = m_cache.vote_weights;
    const std::vector<Blob*>& blobs = kd_blobs();
    for (std::size_t block = weights.size(); block < blobs.size(); ++block) {
        const Blob& blob = *blobs[block];
        weights.push_back(blob.charge() < 0 ? no_vote
                                            : (blob.charge() == 0 ? 1 : blob.charge()) / blob.npoints());
    }
    return weights;
}

const VoteCells* Cluster::vote_cells() const
{
    // Sorting the points into cells costs about as much as a few searches of a large sphere.
    constexpr int searches_before_cells = 4;
    const kd3d_t& kd = kd3d();
    std::shared_ptr<const VoteCells>& cells = m_cache.vote_cells;
    if (cells && cells->npoints() == kd.npoints() && &cells->columns() == &kd.points()) return cells.get();
    if (++m_cache.searched_votes <= searches_before_cells) return nullptr;

    // Near a point off the finite space, voter or not, the search misses points that cells would find; such
    // a cluster gets cells without voters, and so keeps to the search.
    const std::vector<double>& weights = vote_weights();
    const auto& blocks = kd.major_indices();
    const bool finite = std::ranges::all_of(kd.points(), [&](const std::vector<double>& column) {
        return std::all_of(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(kd.npoints()),
                           [](double value) { return std::isfinite(value); });
    });
    const auto votes = [&](std::size_t index) { return finite && weights[blocks[index]] != no_vote; };
    // Few voters get few cells, however far apart they lie.
    double nvoters = 0;
    for (std::size_t index = 0; index < kd.npoints(); ++index)
        nvoters += votes(index);
    cells = std::make_shared<const VoteCells>(kd.points(), kd.npoints(), votes,
                                              std::clamp(2 * nvoters, 64.0, VoteCells::max_cells));
    return cells.get();
}

std::pair<double, double> Cluster::hough_transform(const geo_point_t& origin, double dis,
                                                   HoughParamSpace param_space,
                                                   const Simple3DPointCloud* s3dpc,
                                                   const std::vector<std::size_t>& global_indices) const
{
    HoughVote vote(param_space);
    return s3dpc ? hough_vote_of_some(vote, origin, dis, *s3dpc, global_indices)
                 : hough_vote_of_all(vote, origin, dis);
}

std::pair<double, double> Cluster::hough_vote_of_some(HoughVote& vote, const geo_point_t& origin, double dis,
                                                      const Simple3DPointCloud& s3dpc,
                                                      const std::vector<std::size_t>& global_indices) const
{
    if (global_indices.size() != s3dpc.get_num_points()) raise<ValueError>("global indices size mismatch");
    const std::vector<double>& weights = vote_weights();
    for (const auto& [index, r2] : s3dpc.kd().radius(dis * dis, origin)) {
        const double weight = weights[kd3d().major_index(global_indices[index])];
        if (weight != no_vote) vote.add(s3dpc.point(index) - origin, weight);
    }
    return vote.winner();
}

std::pair<double, double> Cluster::hough_vote_of_all(HoughVote& vote, const geo_point_t& origin,
                                                     double dis) const
{
    const std::vector<double>& weights = vote_weights();
    const auto& blocks = kd3d().major_indices();
    const points_type& columns = points();
    const auto add_to = [&](HoughVote& to, std::size_t index) {
        to.add(geo_point_t(columns[0][index], columns[1][index], columns[2][index]) - origin,
               weights[blocks[index]]);
    };
    // Where no point votes, only the search can tell whether any point lies within reach at all.
    const auto by_cells = [&](HoughVote& to) {
        bool voted = false;
        vote_cells()->visit(origin, dis, [&](std::size_t index, double /*r2*/) {
            voted = true;
            add_to(to, index);
        });
        return voted;
    };
    const auto by_search = [&](HoughVote& to) {
        const kd_results_t voters = kd_radius(dis, origin);
        to.reserve(voters.size());
        for (const auto& [index, r2] : voters) {
            if (weights[blocks[index]] != no_vote) add_to(to, index);
        }
        return !voters.empty();
    };
    const auto cells = [&] { return vote_cells(); };
    return winner_by_cells_first(vote, dis, cells, by_cells, by_search).value_or(std::pair{0.0, 0.0});
}

geo_vector_t Cluster::vhough_transform(const geo_point_t& origin, double dis, HoughParamSpace param_space,
                                       const Simple3DPointCloud* s3dpc,
                                       const std::vector<std::size_t>& global_indices) const
{
    const auto vote = [&] {
        return hough_direction(hough_transform(origin, dis, param_space, s3dpc, global_indices), param_space);
    };
    if (s3dpc || param_space != HoughParamSpace::theta_phi) return vote();

    // By their bits, since even the sign of a zero can move a vote from one end of phi to the other.
    const auto key = std::bit_cast<Caches::hough_key_t>(std::array{origin.x(), origin.y(), origin.z(), dis});
    const auto known = m_cache.hough_directions.find(key);
    return known != m_cache.hough_directions.end() ? known->second : m_cache.hough_directions[key] = vote();
}

void Cluster::Calc_PCA() const
{
    if (m_cache.pca_calculated) return;

    std::vector<geo_point_t> all_points;
    for (const Blob* blob : children())
        std::ranges::copy(blob->points(), std::back_inserter(all_points));
    Calc_PCA(all_points);
}

void Cluster::Calc_PCA(const std::vector<geo_point_t>& points) const
{
    geo_point_t sum;
    for (const geo_point_t& point : points)
        sum += point;
    m_cache.center = points.empty() ? sum : sum / static_cast<double>(points.size());
    m_cache.pca_axis = {};
    if (points.size() < 3) return;

    const Scatter scatter(m_cache.center, points);
    for (int rank = 0; rank < 3; ++rank) {
        m_cache.pca_axis[rank] = scatter.axis(rank);
        m_cache.pca_values[rank] = scatter.value(rank);
    }
    m_cache.pca_calculated = true;
}

geo_point_t Cluster::get_center() const
{
    Calc_PCA();
    return m_cache.center;
}

geo_vector_t Cluster::get_pca_axis(int axis) const
{
    Calc_PCA();
    return m_cache.pca_axis[checked_axis(axis)];
}

double Cluster::get_pca_value(int axis) const
{
    Calc_PCA();
    return m_cache.pca_values[checked_axis(axis)];
}

geo_vector_t Cluster::calc_pca_dir(const geo_point_t& center, const std::vector<geo_point_t>& points)
{
    return Scatter(center, points).axis(0);
}

point_pair_t Cluster::get_main_axis_points() const
{
    const geo_vector_t axis = get_pca_axis(0);
    const geo_vector_t upward = axis.y() < 0 ? -axis : axis;
    const auto [highest, lowest] =
        highest_and_lowest(*this, [&](const geo_point_t& p) { return p.dot(upward); });
    return {point3d(highest), point3d(lowest)};
}

} // namespace Korvex::PointCloud::Facade
