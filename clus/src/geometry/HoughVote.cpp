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
    const geo_vector_t dir = offset.norm();
    const int theta = m_param_space == HoughParamSpace::theta_phi ? theta_axis.index(theta_angle(dir))
                                                                  : cosine_axis.index(theta_cosine(dir));
    const int phi = phi_axis.index(phi_angle(dir));
    if (theta >= 0 && theta < ntheta && phi >= 0 && phi < nphi)
        m_ballots.push_back({phi * ntheta + theta, weight});
}

std::pair<double, double> HoughVote::winner() const
{
    // One histogram serves all counts. It is all zero between them, and only bins that got a vote are
    // visited.
    thread_local std::vector<double> shared_contents(ntheta * nphi);
    std::vector<double>& contents = shared_contents;
    for (const Ballot& ballot : m_ballots)
        contents[ballot.bin] += ballot.weight;

    int best = 0;
    for (const Ballot& ballot : m_ballots) {
        const double content = contents[ballot.bin];
        if (content > contents[best] || (content == contents[best] && ballot.bin < best)) best = ballot.bin;
    }
    for (const Ballot& ballot : m_ballots)
        contents[ballot.bin] = 0;

    const axis_t& first_axis = m_param_space == HoughParamSpace::theta_phi ? theta_axis : cosine_axis;
    return {centre_of_bin(first_axis, best % ntheta), centre_of_bin(phi_axis, best / ntheta)};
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
