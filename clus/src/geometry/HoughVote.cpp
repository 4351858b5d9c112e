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

// A polynomial form of atan2 gives both angles, good to 2e-8 radians (3e-8 against the library's acos of a
// rounded unit z near the poles), and much faster than the library's. It only picks a bin: an angle that
// falls nearer than this to an edge is computed exactly, so every bin is the one that the exact angle gives.
constexpr double edge_margin = 1e-4; // of a bin; the approximate angles stray less than 2e-6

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

/// The angle from the z axis, from the offset's span across the axis and along it: one square root, where the
/// unit vector and acos would take two.
double approximate_theta(const geo_vector_t& offset)
{
    return approximate_atan2(std::sqrt(offset.x() * offset.x() + offset.y() * offset.y()), offset.z());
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

void HoughVote::add(const geo_vector_t& offset, double weight)
{
    const auto dir = [&] { return offset.norm(); };
    const auto exact_theta = [&] { return theta_angle(dir()); };
    const auto exact_phi = [&] { return phi_angle(dir()); };
    const bool on_z_axis = offset.x() == 0 && offset.y() == 0;
    const int theta = m_param_space == HoughParamSpace::costh_phi ? cosine_axis.index(theta_cosine(dir()))
                      : on_z_axis                                 ? theta_axis.index(exact_theta())
                                  : bin_of(scaled_theta, approximate_theta(offset), exact_theta);
    const int phi = on_z_axis ? phi_axis.index(exact_phi())
                              : bin_of(scaled_phi, approximate_atan2(offset.y(), offset.x()), exact_phi);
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
