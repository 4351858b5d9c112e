/*
 * Checks the strip geometry against slower calculations written out here. Five layers describe a
 * face: two bound it as a single strip each, and three carry wires at different angles. Random
 * wire ranges become blobs, whose corners are compared with the vertices found by intersecting all
 * pairs of strip edges. A last test covers Pimpos, which turns a position along the pitch into a
 * wire and an offset.
 */
#include "KorvexUtil/RayGrid.h"

#include "KorvexTest/Support.h"
#include "KorvexUtil/Pimpos.h"

#include <numbers>
#include <random>

using namespace Korvex;
using namespace Korvex::RayGrid;

namespace {

using layers_t = per_layer_t<Layer>;

/// A face of 24 by 30 mm, small enough for many blobs to reach its limits.
layers_t layers_with(double angle, double w_pitch = 3)
{
    // The angle turns the pitch direction within the y-z plane, and start moves the first ray
    // along that direction; angle 0 measures along z.
    const auto plane = [](double a, double start, double pitch) {
        const Vector dir(0, -std::sin(a), std::cos(a));
        return Layer{Point(5, 0, 0) + dir * start, dir, pitch};
    };
    return {Layer{{5, -12, 0}, {0, 1, 0}, 24}, Layer{{5, -12, 0}, {0, 0, 1}, 30}, plane(angle, -12, 3),
            plane(-angle, -12, 3), plane(0, 0, w_pitch)};
}

double pitch_of(const Point& point, const Layer& layer)
{
    // The result is a signed length, not a strip number; ray 7 of a layer with pitch 3 lies at 21.
    return (point - layer.center).dot(layer.pitch_dir);
}

/// The distinct crossings of two bounding rays that lie within all strips, by Cramer's rule.
std::vector<Point> brute_force_vertices(const layers_t& layers, const strips_t& strips)
{
    std::vector<std::pair<Vector, double>> half_planes; // normal . point >= offset
    for (const auto& [index, bounds] : strips) {
        const auto& [center, dir, pitch] = layers[index];
        // Each strip gives two half planes: its lower edge as it stands, and its upper edge with
        // normal and offset negated, so one comparison serves both.
        half_planes.emplace_back(dir, center.dot(dir) + bounds.first * pitch);
        half_planes.emplace_back(-dir, -center.dot(dir) - bounds.second * pitch);
    }
    std::vector<Point> vertices;
    for (const auto& [a, p] : half_planes) {
        for (const auto& [b, q] : half_planes) {
            const double det = a.y() * b.z() - a.z() * b.y();
            // Skips parallel edges and also negative determinants. Nothing is lost by the latter,
            // as each pair comes up in both orders and one of them is positive.
            if (det < 1e-6) continue;
            const Point at(5, (p * b.z() - q * a.z()) / det, (q * a.y() - p * b.y()) / det);
            // The slack keeps a vertex from being rejected by its own edges through rounding.
            // Crossings closer than 1e-8 then count as one, which merges places where three rays
            // meet.
            const auto holds = [&](const auto& half) { return half.first.dot(at) >= half.second - 1e-9; };
            const auto same = [&](const Point& known) { return distance(known, at) < 1e-8; };
            if (std::ranges::all_of(half_planes, holds) && std::ranges::none_of(vertices, same))
                vertices.push_back(at);
        }
    }
    // One or two vertices enclose no area, and a blob is expected to have no corners then.
    return vertices.size() < 3 ? std::vector<Point>{} : vertices;
}

bool turns_one_way(const std::vector<Point>& ring)
{
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        // A positive x component means a left turn seen against the x axis. Zero fails as well, so
        // repeated points and three in a line are caught; an empty ring passes.
        if ((ring[(i + 1) % n] - ring[i]).cross(ring[(i + 2) % n] - ring[i]).x() <= 0) return false;
    }
    return true;
}

} // namespace

TEST(RayGrid, ACrossingLiesOnBothRaysAndKnowsItsPitchInEveryLayer)
{
    const layers_t layers = layers_with(0.6, 4.5);
    const Coordinates coords(layers);
    for (const auto& [l, m] : {std::pair(2, 3), {3, 2}, {4, 2}, {0, 4}, {3, 1}}) {
        const Point at = coords.ray_crossing({l, 7}, {m, -2});
        EXPECT_EQ(at.x(), 5);
        EXPECT_NEAR(pitch_of(at, layers[l]), 7 * layers[l].pitch, 1e-9);
        EXPECT_NEAR(pitch_of(at, layers[m]), -2 * layers[m].pitch, 1e-9);
        // A jump is the step along ray l from one ray of layer m to the next.
        EXPECT_LT(distance(coords.ray_crossing({l, 7}, {m, -1}), at + coords.ray_jumps()(l, m)), 1e-9);
        for (int n = 0; n < coords.nlayers(); ++n)
            EXPECT_NEAR(coords.pitch_location({l, 7}, {m, -2}, n), pitch_of(at, layers[n]), 1e-9);
    }
    EXPECT_THROW(coords.ray_jumps()(2, 5), std::out_of_range);
}

TEST(RayGrid, CornersAreTheVerticesOfTheStripsEachOnce)
{
    // At 60 degrees three rays pass through every crossing; at 1.0472 they miss each other by nanometres.
    for (const layers_t& layers :
         {layers_with(std::numbers::pi / 3), layers_with(1.0472), layers_with(0.6, 4.5)}) {
        const Coordinates coords(layers);
        std::mt19937 random(1);
        const auto range = [&] {
            // Ranges start between -1 and 10 and span 0 to 5 strips, so some are empty and some
            // reach past the face.
            const int first = static_cast<int>(random() % 12) - 1;
            return grid_range_t(first, first + random() % 6);
        };
        int with_area = 0;
        for (int trial = 0; trial < 5000; ++trial) {
            const wire_ranges_t wires{range(), range(), range()};
            SCOPED_TRACE(testing::PrintToString(wires));
            const Blob blob(coords, wires);
            const std::vector<Point> expected = brute_force_vertices(layers, blob.strips());
            ASSERT_EQ(blob.corners().size(), expected.size());

            crossings_t shuffled = blob.corners();
            // The ring has to come out right whatever order the corners are given in.
            std::ranges::shuffle(shuffled, random);
            const std::vector<Point> ring = coords.ring_points(shuffled);
            ASSERT_TRUE(turns_one_way(ring));
            ASSERT_TRUE(std::ranges::is_permutation(ring, expected,
                                                    [](auto a, auto b) { return distance(a, b) < 1e-8; }));
            with_area += !expected.empty();
        }
        // Guards against a run in which nearly all blobs are empty and the comparisons above prove
        // little.
        EXPECT_GT(with_area, 500);
    }
}

TEST(Pimpos, MeasuresFromItsOriginAndFindsTheWireBetweenTwoRays)
{
    const Pimpos pimpos({5, 0, -6}, {Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)}, 3);
    EXPECT_EQ(pimpos.transform({1, 2, 3}), Point(4, 2, 9));
    // Wire 2 lies midway between the rays at 6 and 9, and offsets count tenths of the pitch, here
    // 0.3. So 8.99 is 1.49 / 0.3, about 5 steps above it, while 9 belongs to wire 3, centred at
    // 10.5, at -5.
    EXPECT_EQ(pimpos.closest(7.5), std::pair(2, 0));
    EXPECT_EQ(pimpos.closest(8.99), std::pair(2, 5));
    EXPECT_EQ(pimpos.closest(9), std::pair(3, -5));
    EXPECT_EQ(pimpos.closest(-0.6), std::pair(-1, 3));
    // Far outside the range of int the wire number stops at the largest value, as a plain
    // conversion would be undefined.
    EXPECT_EQ(pimpos.closest(1e300).first, std::numeric_limits<int>::max());
}
