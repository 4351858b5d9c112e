#include "geometry/HoughVote.h"

#include <boost/histogram/axis/regular.hpp>

#include <numbers>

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

// Polynomial forms of the two angles, good to 2e-8 radians, and much faster than the library's. They only
// pick a bin: an angle that falls nearer than this to an edge is computed exactly, so every bin is the one
// that the exact angle gives.
constexpr double edge_margin = 1e-4; // of a bin; the polynomials stray less than 2e-6

/// acos for |x| < 1.
double approximate_acos(double x)
{
    constexpr std::array coefficients{1.5707963050, -0.2145988016, 0.0889789874, -0.0501743046,
                                      0.0308918810, -0.0170881256, 0.0066700901, -0.0012624911};
    const double a = std::abs(x);
    double sum = 0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
        sum = sum * a + *c;
    const double angle = std::sqrt(1 - a) * sum;
    return x < 0 ? std::numbers::pi - angle : angle;
}

/// atan2 away from the origin.
double approximate_atan2(double y, double x)
{
    constexpr std::array coefficients{1.0,           -0.3333314528, 0.1999355085,
                                      -0.1420889944, 0.1065626393,  -0.0752896400,
                                      0.0429096138,  -0.0161657367, 0.0028662257};
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    const double t = std::min(ax, ay) / std::max(ax, ay);
    double sum = 0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
        sum = sum * (t * t) + *c;
    double angle = t * sum;
    if (ay > ax) angle = std::numbers::pi / 2 - angle;
    if (x < 0) angle = std::numbers::pi - angle;
    return y < 0 ? -angle : angle;
}

/// `axis.index(exact())`, where `approximate` is the value within 2e-8.
template <typename Exact>
int bin_of(const axis_t& axis, double approximate, Exact exact)
{
    const double bins =
        (approximate - axis.value(0)) / (axis.value(axis.size()) - axis.value(0)) * axis.size();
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

void HoughVote::add(const geo_vector_t& offset, double weight)
{
    // The unit vector as `norm` makes it, but only what the polynomials need of it: its z, and the ratio of
    // its x and y.
    const double length = offset.magnitude();
    const double z = length > 0 ? offset.z() / length : 0;
    const auto dir = [&] { return offset.norm(); };
    const int theta = m_param_space == HoughParamSpace::costh_phi ? cosine_axis.index(theta_cosine(dir()))
                      : !(std::abs(z) < 1)
                          ? theta_axis.index(theta_angle(dir()))
                          : bin_of(theta_axis, approximate_acos(z), [&] { return theta_angle(dir()); });
    const int phi =
        offset.x() == 0 && offset.y() == 0
            ? phi_axis.index(phi_angle(dir()))
            : bin_of(phi_axis, approximate_atan2(offset.y(), offset.x()), [&] { return phi_angle(dir()); });
    if (theta >= 0 && theta < ntheta && phi >= 0 && phi < nphi)
        m_ballots.push_back({phi * ntheta + theta, weight});
}

std::pair<int, bool> HoughVote::count() const
{
    // One histogram serves all counts. It is all zero between them, and only bins that got a vote are
    // visited.
    thread_local std::vector<double> shared_contents(ntheta * nphi);
    thread_local std::vector<int> shared_counts(ntheta * nphi);
    std::vector<double>& contents = shared_contents;
    std::vector<int>& counts = shared_counts;
    for (const Ballot& ballot : m_ballots) {
        contents[ballot.bin] += ballot.weight;
        ++counts[ballot.bin];
    }

    int best = 0;
    for (const Ballot& ballot : m_ballots) {
        const double content = contents[ballot.bin];
        if (content > contents[best] || (content == contents[best] && ballot.bin < best)) best = ballot.bin;
    }

    // Sums of two votes or fewer are the same in any order. Other sums of n positive votes differ between
    // two orders by less than (n - 1) 2^-52 of the sum; half the margin here is to spare.
    const auto spread = [&](int bin) {
        return counts[bin] <= 2 ? 0.0 : counts[bin] * 0x1p-51 * contents[bin];
    };
    const auto surely_beats = [&](int bin, int other) {
        if (spread(bin) == 0 && spread(other) == 0)
            return contents[bin] > contents[other] || (contents[bin] == contents[other] && bin < other);
        return contents[bin] - spread(bin) > contents[other] + spread(other);
    };
    const bool certain = std::ranges::all_of(m_ballots, [&](const Ballot& ballot) {
        return ballot.bin == best || surely_beats(best, ballot.bin);
    });

    for (const Ballot& ballot : m_ballots) {
        contents[ballot.bin] = 0;
        counts[ballot.bin] = 0;
    }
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
