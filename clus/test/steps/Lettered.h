#pragma once

#include "KorvexClus/ClusteringSteps.h"
#include "KorvexTest/Support.h"
#include "support/HandMade.h"

#include <functional>
#include <map>

/// Tables of events whose clusters are called A, B, C and so on. What a step makes of one reads like "AC B":
/// A and C were joined, B was left alone, and any other letter was removed.
namespace Korvex::Test {

/// The points of one cluster.
using Dots = std::vector<Point>;

/// A track through some corners, with a hundred points in 150 mm.
inline Dots polyline(const Dots& corners)
{
    Dots dots{corners.front()};
    for (const Point& corner : std::span(corners).subspan(1)) {
        const Dots leg = points_along(dots.back(), corner, 1.5);
        dots.insert(dots.end(), leg.begin() + 1, leg.end());
    }
    return dots;
}

inline Dots one_cluster(const std::vector<Dots>& pieces)
{
    Dots dots;
    for (const Dots& piece : pieces)
        dots.insert(dots.end(), piece.begin(), piece.end());
    return dots;
}

/// Coordinates about a line through the middle of the detector that lies in the x-z plane: along it, up, and
/// to its side.
struct Frame {
    Vector axis;

    Point operator()(double along, double up = 0, double side = 0) const
    {
        return Point{700, up, 3000} + axis * along + Vector{axis.z(), 0, -axis.x()} * side;
    }
    Dots line(double from, double to, double up = 0, double side = 0) const
    {
        return polyline({(*this)(from, up, side), (*this)(to, up, side)});
    }
};

inline constexpr Frame flat{{0, 0, 1}};      ///< within the wire planes
inline constexpr Frame slant{{0.6, 0, 0.8}}; ///< seen well by all planes

/// The wires of some planes that pass under the points.
inline std::vector<DeadWire> wires_under(const Dots& dots, const std::vector<int>& planes)
{
    std::vector<DeadWire> wires;
    for (const int plane : planes) {
        for (const Point& dot : dots)
            wires.push_back({plane, wire_under(dot, plane)});
    }
    return wires;
}

using step_t = std::function<void(Grouping&)>;

inline std::string outcome_of(const step_t& step, const std::vector<Dots>& clusters,
                              const HandMadeOptions& options = {})
{
    HandMade event(options);
    std::map<const Blob*, char> letters;
    for (char letter = 'A'; const Dots& dots : clusters) {
        for (const Blob* blob : event.add(blob_per_point(dots)).children())
            letters[blob] = letter;
        ++letter;
    }
    step(event.grouping());

    std::set<std::set<char>> groups;
    for (const Cluster* cluster : event.grouping().children()) {
        std::set<char> group;
        for (const Blob* blob : cluster->children())
            group.insert(letters.at(blob));
        groups.insert(group);
    }
    std::string outcome;
    for (const std::set<char>& group : groups)
        outcome += (outcome.empty() ? "" : " ") + std::string(group.begin(), group.end());
    return outcome;
}

struct LetteredCase {
    std::string what;
    std::string outcome;
    std::vector<Dots> clusters;
};

inline void expect_outcomes(const step_t& step, const std::vector<LetteredCase>& cases,
                            const HandMadeOptions& options = {})
{
    for (const LetteredCase& one : cases)
        EXPECT_EQ(outcome_of(step, one.clusters, options), one.outcome) << one.what;
}

} // namespace Korvex::Test
