#pragma once

#include "KorvexClus/Facade_Cluster.h"
#include "index/VoteCells.h"

namespace Korvex::PointCloud::Facade {

using HoughParamSpace = Cluster::HoughParamSpace;

/// The two angles of a unit vector about the z axis.
double theta_cosine(const geo_vector_t& dir);
double theta_angle(const geo_vector_t& dir);
double phi_angle(const geo_vector_t& dir);

/// A weighted vote among directions, in 180 bins of theta (or its cosine) by 360 bins of phi.
///
/// A direction on the upper edge of an axis, such as exactly -x, falls outside the bins and its vote is lost.
class HoughVote {
public:
    explicit HoughVote(HoughParamSpace param_space) : m_param_space(param_space) {}

    /// `offset` need not be a unit vector.
    void add(const geo_vector_t& offset, double weight)
    {
        m_pending[m_npending++] = {offset.x(), offset.y(), offset.z(), weight};
        if (m_npending == batch) settle();
    }

    /// Makes room for `votes` votes.
    void reserve(std::size_t votes) { m_ballots.reserve(votes); }

    /// Forgets the votes, but keeps their room.
    void clear()
    {
        m_npending = 0;
        m_ballots.clear();
    }

    /// The centre of the fullest bin. Among equals the lowest phi wins, and then the lowest theta.
    std::pair<double, double> winner() const;

    /// The winner, unless summing the same votes in another order could make another bin win. The votes must
    /// have no negative weight, as those of `Cluster::vote_weights` and of the dynamic cloud's charge shares
    /// have not.
    std::optional<std::pair<double, double>> certain_winner() const;

    /// Votes are binned this many at a time.
    static constexpr std::size_t batch = 64;

    /// A vote whose bin is not yet known.
    struct Offset {
        double x, y, z;
        double weight;
    };

private:
    struct Ballot {
        int bin;
        double weight;
    };

    /// The bin that wins, and whether the order of summing could change that.
    std::pair<int, bool> count() const;
    std::pair<double, double> centre_of(int bin) const;

    /// Bins the votes added since, at once, and in their order.
    void settle() const;

    HoughParamSpace m_param_space;
    mutable std::array<Offset, batch> m_pending;
    mutable std::size_t m_npending = 0;
    mutable std::vector<Ballot> m_ballots;
};

using batch_t = std::array<double, HoughVote::batch>;

/// Where a batch of votes fall, as far as their approximate angles can tell for both axes: -1 where they
/// cannot, near an edge, outside the axes or along z.
using bins_t = std::array<int, HoughVote::batch>;

/// The approximate angles of up to a batch of offsets, theta and phi, and their bins, built for processors
/// with AVX2 and for any other. A vote uses the one that the processor can run; both give the same values.
void approximate_bins_avx2(const HoughVote::Offset* offsets, std::size_t n, batch_t& thetas, batch_t& phis,
                           bins_t& bins);
void approximate_bins_default(const HoughVote::Offset* offsets, std::size_t n, batch_t& thetas, batch_t& phis,
                              bins_t& bins);

/// The winner of a vote among the points nearer than `dis` to a centre, taken cell by cell where it can be,
/// and by a k-d search where it must: empty where the search finds no point at all.
///
/// Cell by cell, the votes come in another order than from the search, and a sum of many may differ in its
/// last bits; where that could decide the winner, the vote is taken again in the search's order. A search
/// squares the radius, and the cells do not: a negative one keeps to the search, and `cells()`, which gives
/// the cells or null, is not asked. `by_cells(vote)` casts the votes of `cells()->visit` and tells whether
/// their answer may stand if it is certain: whether any point voted, or whether none voting is an answer
/// too; `by_search(vote)` casts those of the search and tells whether it found any point.
template <typename Cells, typename ByCells, typename BySearch>
std::optional<std::pair<double, double>> winner_by_cells_first(HoughVote& vote, double dis, Cells cells,
                                                               ByCells by_cells, BySearch by_search)
{
    if (const VoteCells* by = dis >= 0 ? cells() : nullptr; by && by->usable()) {
        if (by_cells(vote)) {
            if (const auto winner = vote.certain_winner()) return *winner;
        }
        vote.clear();
    }
    if (!by_search(vote)) return std::nullopt;
    return vote.winner();
}

/// The unit vector of a pair of angles from a vote.
geo_vector_t hough_direction(const std::pair<double, double>& angles, HoughParamSpace param_space);

} // namespace Korvex::PointCloud::Facade
