#pragma once

#include "support/HandMade.h"
#include "support/Random.h"

#include <boost/histogram.hpp>

#include <numbers>

/// Slow and plain answers, and the random clusters on which the fast ones must agree with them.
namespace Korvex::Test {

using HoughParamSpace = Cluster::HoughParamSpace;

/// Well inside the detector.
inline constexpr Point centre{1000, 0, 5000};

/// The first of the nearest points.
inline std::size_t nearest_of(const std::vector<Point>& points, const Point& query)
{
    const auto metric = [&](const Point& point) { return (point - query).magnitude2(); };
    return std::ranges::min_element(points, {}, metric) - points.begin();
}

/// A vote among directions in a full histogram.
class DenseVote {
public:
    explicit DenseVote(HoughParamSpace space = HoughParamSpace::theta_phi)
        : m_by_angle(space == HoughParamSpace::theta_phi),
          m_histogram(boost::histogram::make_histogram_with(
              std::vector<double>(), m_by_angle ? axis_t(180, 0, pi) : axis_t(180, -1, 1),
              axis_t(360, -pi, pi)))
    {
    }

    void add(const Vector& offset, double weight)
    {
        const Vector dir = offset.norm();
        m_histogram(m_by_angle ? std::acos(dir.z()) : dir.z(), std::atan2(dir.y(), dir.x()),
                    boost::histogram::weight(weight));
    }

    /// The centre of the first of the fullest inner bins.
    std::pair<double, double> winner() const
    {
        // The cells run through the first axis fastest, each axis with an outer bin at both ends.
        const auto cells = m_histogram.begin();
        const auto content = [&](int bin) { return cells[(bin / 180 + 1) * 182 + bin % 180 + 1]; };
        int best = 0;
        for (int bin = 1; bin < 180 * 360; ++bin) {
            if (content(bin) > content(best)) best = bin;
        }
        const auto middle = [](const auto& bin) { return (bin.lower() + bin.upper()) / 2; };
        return {middle(m_histogram.axis(0).bin(best % 180)), middle(m_histogram.axis(1).bin(best / 180))};
    }

    Vector direction() const
    {
        const auto [first, phi] = winner();
        const double theta = m_by_angle ? first : std::acos(first);
        return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    }

private:
    using axis_t = boost::histogram::axis::regular<>;
    static constexpr double pi = std::numbers::pi;

    bool m_by_angle;
    boost::histogram::histogram<std::tuple<axis_t, axis_t>, boost::histogram::dense_storage<double>>
        m_histogram;
};

/// Blobs whose points each form one chain in the point graph, wherever they lie, and which touch no other.
inline std::vector<BlobSketch> chains(const std::vector<std::vector<Point>>& pieces)
{
    std::vector<BlobSketch> blobs;
    for (const std::vector<Point>& points : pieces) {
        const int tick = 100 * static_cast<int>(blobs.size());
        BlobSketch blob{.points = points, .charge = 1.0 * points.size(), .ticks = {{tick, tick + 4}}};
        for (int wire = 0; std::cmp_less(wire, points.size()); ++wire)
            blob.point_wires.push_back({wire, wire, wire});
        blobs.push_back(blob);
    }
    return blobs;
}

/// `count` points, the first at `start`.
inline std::vector<Point> row_of(int count, const Point& start, const Vector& step)
{
    std::vector<Point> points;
    for (int taken = 0; taken < count; ++taken)
        points.push_back(start + step * taken);
    return points;
}

} // namespace Korvex::Test
