#include "geometry/HoughVote.h"

#include "KorvexUtil/Exceptions.h"

#include <boost/histogram/axis/regular.hpp>

#include <numbers>
#include <span>

namespace Korvex::PointCloud::Facade {

namespace {

using axis_t = boost::histogram::axis::regular<>;

constexpr int ntheta = 180;
constexpr int nphi = 360;
const axis_t theta_axis(ntheta, 0, std::numbers::pi);
const axis_t cosine_axis(ntheta, -1, 1);
const axis_t phi_axis(nphi, -std::numbers::pi, std::numbers::pi);

double centre_of_bin(const axis_t& axis, int bin)
{
    return (axis.value(bin) + axis.value(bin + 1)) / 2;
}

// A polynomial form of atan2 gives both angles, good to 2e-8 radians (3e-8 against the library's acos of a
// rounded unit z near the poles), and much faster than the library's. It only picks a bin: an angle that
// falls nearer than this to an edge is computed exactly, so every bin is the one that the exact angle gives.
// The error is tested in test_hough.cpp, which must follow a change of the polynomial.
constexpr double edge_margin = 1e-4; // of a bin; the approximate angles stray less than 2e-6

/// atan2 away from the origin. Inlined, so that loops over many offsets can compute several at once.
[[gnu::always_inline]] inline double approximate_atan2(double y, double x)
{
    constexpr std::array coefficients{1.0,           -0.3333314528, 0.1999355085,
                                      -0.1420889944, 0.1065626393,  -0.0752896400,
                                      0.0429096138,  -0.0161657367, 0.0028662257};
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    const double t = std::min(ax, ay) / std::max(ax, ay);
    const double t2 = t * t;
    double sum = coefficients[8];
    sum = sum * t2 + coefficients[7];
    sum = sum * t2 + coefficients[6];
    sum = sum * t2 + coefficients[5];
    sum = sum * t2 + coefficients[4];
    sum = sum * t2 + coefficients[3];
    sum = sum * t2 + coefficients[2];
    sum = sum * t2 + coefficients[1];
    sum = sum * t2 + coefficients[0];
    double angle = t * sum;
    if (ay > ax) angle = std::numbers::pi / 2 - angle;
    if (x < 0) angle = std::numbers::pi - angle;
    return y < 0 ? -angle : angle;
}

/// An axis, with the scale that turns a value into bins made once rather than at every vote.
struct Scaled {
    explicit Scaled(const axis_t& of)
        : axis(of), lower(of.value(0)), bins_per_unit(of.size() / (of.value(of.size()) - lower))
    {
    }

    const axis_t& axis;
    double lower;
    double bins_per_unit;
};
const Scaled scaled_theta(theta_axis);
const Scaled scaled_phi(phi_axis);

/// `axis.index(exact())`, where `approximate` is the value within 2e-8.
template <typename Exact>
int bin_of(const Scaled& scaled, double approximate, Exact exact)
{
    const axis_t& axis = scaled.axis;
    const double bins = (approximate - scaled.lower) * scaled.bins_per_unit;
    if (bins > 0 && bins < axis.size()) {
        const int bin = static_cast<int>(bins);
        if (bins - bin > edge_margin && bins - bin < 1 - edge_margin) return bin;
    }
    return axis.index(exact());
}

} // namespace

double theta_cosine(const geo_vector_t& dir)
{
    return dir.z();
}

double theta_angle(const geo_vector_t& dir)
{
    return std::acos(dir.z());
}

double phi_angle(const geo_vector_t& dir)
{
    return std::atan2(dir.y(), dir.x());
}

namespace {

/// How many bins along its axis a value lies.
[[gnu::always_inline]] inline double bins_along(const Scaled& scaled, double value)
{
    return (value - scaled.lower) * scaled.bins_per_unit;
}

/// 1 where a position in bins lies on its axis, else 0; as a number, so that loops over many can be
/// computed several at once.
[[gnu::always_inline]] inline double inside(double bins, int size)
{
    return bins > 0 ? (bins < size ? 1.0 : 0.0) : 0.0;
}

/// The bins of up to a batch of offsets from their approximate angles, in loops simple enough for the
/// compiler to compute several at once. Inlined into each build of it for a kind of processor.
[[gnu::always_inline]] inline void approximate_bins_inline(const HoughVote::Offset* offsets, std::size_t n,
                                                           batch_t& thetas, batch_t& phis, bins_t& bins)
{
    batch_t x;
    batch_t y;
    batch_t z;
    for (std::size_t index = 0; index < n; ++index) {
        x[index] = offsets[index].x;
        y[index] = offsets[index].y;
        z[index] = offsets[index].z;
    }
    for (std::size_t index = 0; index < n; ++index) {
        thetas[index] = approximate_atan2(std::sqrt(x[index] * x[index] + y[index] * y[index]), z[index]);
        phis[index] = approximate_atan2(y[index], x[index]);
    }
    // Written without a branch, for the same reason.
    for (std::size_t index = 0; index < n; ++index) {
        const double theta = bins_along(scaled_theta, thetas[index]);
        const double phi = bins_along(scaled_phi, phis[index]);
        const double off_z_axis = x[index] == 0 ? (y[index] == 0 ? 0.0 : 1.0) : 1.0;
        const bool usable = inside(theta, ntheta) * inside(phi, nphi) * off_z_axis == 1.0;
        // Elsewhere, and for NaN, a harmless value to convert.
        const double theta_within = usable ? theta : 0.5;
        const double phi_within = usable ? phi : 0.5;
        const int theta_bin = static_cast<int>(theta_within);
        const int phi_bin = static_cast<int>(phi_within);
        const double theta_fraction = theta_within - theta_bin;
        const double phi_fraction = phi_within - phi_bin;
        const double lower = theta_fraction < phi_fraction ? theta_fraction : phi_fraction;
        const double upper = theta_fraction > phi_fraction ? theta_fraction : phi_fraction;
        bins[index] =
            usable && lower > edge_margin && upper < 1 - edge_margin ? phi_bin * ntheta + theta_bin : -1;
    }
}

/// With the wider registers where the processor has them, which give the same values; the choice is made
/// once.
void approximate_bins(const HoughVote::Offset* offsets, std::size_t n, batch_t& thetas, batch_t& phis,
                      bins_t& bins)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        approximate_bins_avx2(offsets, n, thetas, phis, bins);
    } else {
        approximate_bins_default(offsets, n, thetas, phis, bins);
    }
}

} // namespace

[[gnu::target("avx2")]] void approximate_bins_avx2(const HoughVote::Offset* offsets, std::size_t n,
                                                   batch_t& thetas, batch_t& phis, bins_t& bins)
{
    approximate_bins_inline(offsets, n, thetas, phis, bins);
}

void approximate_bins_default(const HoughVote::Offset* offsets, std::size_t n, batch_t& thetas, batch_t& phis,
                              bins_t& bins)
{
    approximate_bins_inline(offsets, n, thetas, phis, bins);
}

void HoughVote::settle() const
{
    batch_t thetas;
    batch_t phis;
    bins_t bins;
    approximate_bins(m_pending.data(), m_npending, thetas, phis, bins);
    for (std::size_t index = 0; index < m_npending; ++index) {
        const Offset& pending = m_pending[index];
        if (bins[index] >= 0 && m_param_space == HoughParamSpace::theta_phi) {
            m_ballots.push_back({bins[index], pending.weight});
            continue;
        }
        // Where the approximate angles cannot tell both bins, each axis on its own.
        const geo_vector_t offset(pending.x, pending.y, pending.z);
        const auto dir = [&] { return offset.norm(); };
        const auto exact_theta = [&] { return theta_angle(dir()); };
        const auto exact_phi = [&] { return phi_angle(dir()); };
        const bool on_z_axis = offset.x() == 0 && offset.y() == 0;
        const int theta = m_param_space == HoughParamSpace::costh_phi ? cosine_axis.index(theta_cosine(dir()))
                          : on_z_axis                                 ? theta_axis.index(exact_theta())
                                      : bin_of(scaled_theta, thetas[index], exact_theta);
        const int phi = on_z_axis ? phi_axis.index(exact_phi()) : bin_of(scaled_phi, phis[index], exact_phi);
        if (theta >= 0 && theta < ntheta && phi >= 0 && phi < nphi)
            m_ballots.push_back({phi * ntheta + theta, pending.weight});
    }
    m_npending = 0;
}

namespace {

/// The sums and the counts of the votes in each bin. It is all zero between votes, and only the bins that got
/// a vote are visited: one serves all votes of a thread.
class BinSums {
public:
    /// Adds the ballots, each bin's in their order, so to the same bits as one at a time. Gives the bins that
    /// got a vote, in the order of their first.
    template <typename Ballots>
    std::span<const int> add(const Ballots& ballots)
    {
        double* const contents = m_contents.data();
        int* const counts = m_counts.data();
        // Without a branch: every bin is written down, but kept only at its first vote.
        int* const filled_bins = m_filled.data();
        std::size_t nfilled = 0;
        for (const auto& ballot : ballots) {
            const int count = counts[ballot.bin];
            filled_bins[nfilled] = ballot.bin;
            nfilled += count == 0 ? 1 : 0;
            contents[ballot.bin] += ballot.weight;
            counts[ballot.bin] = count + 1;
        }
        return {filled_bins, nfilled};
    }

    /// The fullest of the bins, the lowest among equals; bin 0 where none is filled.
    int fullest(std::span<const int> filled) const
    {
        int best = 0;
        for (const int bin : filled) {
            if (m_contents[bin] > m_contents[best] || (m_contents[bin] == m_contents[best] && bin < best))
                best = bin;
        }
        return best;
    }

    /// Whether `best` beats every other filled bin, in whatever order their votes were summed.
    bool surely_fullest(int best, std::span<const int> filled) const
    {
        return std::ranges::all_of(filled, [&](int bin) { return bin == best || surely_beats(best, bin); });
    }

    /// Empties the bins again.
    void clear(std::span<const int> filled)
    {
        for (const int bin : filled) {
            m_contents[bin] = 0;
            m_counts[bin] = 0;
        }
    }

private:
    /// Sums of two votes or fewer are the same in any order. Other sums of n positive votes differ between
    /// two orders by less than (n - 1) 2^-52 of the sum; half the margin here is to spare.
    double spread(int bin) const
    {
        return m_counts[bin] <= 2 ? 0.0 : m_counts[bin] * 0x1p-51 * m_contents[bin];
    }

    bool surely_beats(int bin, int other) const
    {
        if (spread(bin) == 0 && spread(other) == 0)
            return m_contents[bin] > m_contents[other] ||
                   (m_contents[bin] == m_contents[other] && bin < other);
        return m_contents[bin] - spread(bin) > m_contents[other] + spread(other);
    }

    std::vector<double> m_contents = std::vector<double>(ntheta * nphi);
    std::vector<int> m_counts = std::vector<int>(ntheta * nphi);
    /// Room for every bin, and one more for the write past the last, from the start, so that no allocation
    /// can fail with the sums half made.
    std::vector<int> m_filled = std::vector<int>(ntheta * nphi + 1);
};

} // namespace

std::pair<int, bool> HoughVote::count() const
{
    settle();
    thread_local BinSums sums;
    const std::span<const int> filled = sums.add(m_ballots);
    const int best = sums.fullest(filled);
    const bool certain = sums.surely_fullest(best, filled);
    sums.clear(filled);
    return {best, certain};
}

std::pair<double, double> HoughVote::centre_of(int bin) const
{
    const axis_t& first_axis = m_param_space == HoughParamSpace::theta_phi ? theta_axis : cosine_axis;
    return {centre_of_bin(first_axis, bin % ntheta), centre_of_bin(phi_axis, bin / ntheta)};
}

std::pair<double, double> HoughVote::winner() const
{
    return centre_of(count().first);
}

std::optional<std::pair<double, double>> HoughVote::certain_winner() const
{
    const auto [best, certain] = count();
    // The margins of the sums hold for votes of one sign only.
    KORVEX_ASSERT(std::ranges::none_of(m_ballots, [](const Ballot& ballot) { return ballot.weight < 0; }));
    if (!certain) return std::nullopt;
    return centre_of(best);
}

geo_vector_t hough_direction(const std::pair<double, double>& angles, HoughParamSpace param_space)
{
    const auto [first, phi] = angles;
    const bool is_theta = param_space == HoughParamSpace::theta_phi;
    const double cosine = is_theta ? std::cos(first) : first;
    const double sine = is_theta ? std::sin(first) : std::sqrt(1 - first * first);
    return {sine * std::cos(phi), sine * std::sin(phi), cosine};
}

} // namespace Korvex::PointCloud::Facade
