/*
 * Checks hulls of points that coincide or span a line, a plane or a volume, many of them far from
 * the origin, where rounding to float shifts points the most. Lattices supply the larger inputs,
 * since the indices of their corners are easy to work out. Fixed cases compare vertex indices and
 * a box its signed volume, while random lattices are only tested for points that reach beyond the
 * hull.
 */
#include "KVPQuickhull/QuickHull.h"
#include "KorvexTest/Support.h"
#include "KorvexUtil/Point.h"

#include <random>
#include <set>

using Korvex::Point;
using Korvex::Vector;
using quickhull::QuickHull;
using points_t = std::vector<quickhull::Vector3<float>>;
using indices_t = std::vector<std::size_t>;

namespace {

indices_t triangles_of(const points_t& points, bool clockwise = false)
{
    return QuickHull<float>()
        .getConvexHull(points, clockwise, true, QuickHull<float>::Epsilon)
        .getIndexBuffer();
}

indices_t vertices_of(const points_t& points)
{
    const indices_t triangles = triangles_of(points);
    // The set sorts the indices and drops repeats, so the comparison does not depend on how the
    // surface is cut into triangles.
    const std::set<std::size_t> vertices(triangles.begin(), triangles.end());
    return {vertices.begin(), vertices.end()};
}

Point position(const quickhull::Vector3<float>& p)
{
    return {p.x, p.y, p.z};
}

/// The points origin + i a + j b + k c, with k running fastest.
points_t lattice(const Point& origin, const std::array<Vector, 3>& steps, const std::array<int, 3>& counts)
{
    points_t points;
    for (int i = 0; i < counts[0]; ++i)
        for (int j = 0; j < counts[1]; ++j)
            for (int k = 0; k < counts[2]; ++k) {
                const Point p = origin + steps[0] * i + steps[1] * j + steps[2] * k;
                // The point i, j, k gets the index (i * counts[1] + j) * counts[2] + k, so the
                // last of 5 by 5 by 5 points is 124.
                points.push_back({float(p.x()), float(p.y()), float(p.z())});
            }
    return points;
}

/// How far the points reach beyond the given ones of them, looking along a direction.
double overhang(const points_t& points, const indices_t& vertices, const Vector& direction)
{
    const auto height = [&](const auto& point) { return direction.dot(position(point)); };
    // Starts below any height, because the vertices may all lie at negative ones.
    double top = -HUGE_VAL;
    for (const std::size_t vertex : vertices)
        top = std::max(top, height(points.at(vertex)));
    // Zero if a vertex is the highest point, and never negative when the vertices are among the
    // points.
    return height(std::ranges::max(points, {}, height)) - top;
}

/// Each triangle's first corner, and its normal with twice its area for a length.
std::vector<std::pair<std::size_t, Vector>> faces_of(const points_t& points, const indices_t& triangles)
{
    std::vector<std::pair<std::size_t, Vector>> faces;
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
        const auto corner = [&](std::size_t k) { return position(points.at(triangles.at(i + k))); };
        faces.emplace_back(triangles[i], (corner(1) - corner(0)).cross(corner(2) - corner(0)));
    }
    return faces;
}

} // namespace

TEST(QuickHull, GivesOnlyTheExtremePointsInEveryDimension)
{
    const Point far{9000, -7000, 8000};
    // The whole-number steps stay exact in float. Those of `inexact` are rounded, so its points
    // lie only nearly on a line.
    const std::array<Vector, 3> upright{{{2, 0, 0}, {0, 3, 0}, {0, 0, 3}}},
        sheared{{{2, 1, 0}, {0, 3, 1}, {1, 0, 3}}}, inexact{{{0.7, 1.1, 0.3}, {0, 0, 0}, {0, 0, 0}}};
    // In the sheet at x = 5, point 0 is inside, 4 repeats 2, and 5 lies on the edge from 2 to 3.
    // In the last lattice each step of i adds 6 points, so its far end starts at 999 * 6 = 5994.
    const std::pair<points_t, indices_t> cases[] = {
        {{}, {}},
        {{{0, 0, 0}}, {0}},
        {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0}},
        {{{1, 2, 3}, {4, 5, 6}}, {0, 1}},
        {{{1, 1, 1}, {0, 0, 0}, {3, 3, 3}, {3, 3, 3}}, {1, 2}},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {0, 1, 2}},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 3}},
        {{{5, 1, 1}, {5, 0, 0}, {5, 4, 0}, {5, 0, 4}, {5, 4, 0}, {5, 2, 2}}, {1, 2, 3}},
        {lattice(far, inexact, {1000, 1, 1}), {0, 999}},
        {lattice(far, upright, {1, 4, 5}), {0, 4, 15, 19}},
        {lattice(far, sheared, {4, 1, 5}), {0, 4, 15, 19}},
        {lattice(far, upright, {5, 5, 5}), {0, 4, 20, 24, 100, 104, 120, 124}},
        {lattice(far, sheared, {1000, 2, 3}), {0, 2, 3, 5, 5994, 5996, 5997, 5999}}};
    for (const auto& [points, vertices] : cases)
        EXPECT_EQ(vertices_of(points), vertices) << points.size() << " points";
}

TEST(QuickHull, TrianglesEncloseTheVolumeInTheSenseAskedFor)
{
    // 3, 4 and 5 points at unit distance make edges of 2, 3 and 4, hence a volume of 24.
    const points_t box = lattice({1, 2, 3}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {3, 4, 5});
    for (const bool clockwise : {false, true}) {
        double volume = 0;
        // Each face forms a tetrahedron with the origin, whose signed volume is a sixth of this
        // product. The parts outside the box cancel, and inward normals turn the sign.
        for (const auto& [corner, normal] : faces_of(box, triangles_of(box, clockwise)))
            volume += position(box[corner]).dot(normal) / 6;
        EXPECT_NEAR(volume, clockwise ? -24 : 24, 1e-9);
    }
}

TEST(QuickHull, NoPointOfALineSheetOrSliverLiesOutsideAndNothingIsPrinted)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto any_vector = [&] { return Vector{unit(random), unit(random), unit(random)}; };
    const auto any_count = [&](int most) { return std::uniform_int_distribution(1, most)(random); };

    testing::internal::CaptureStderr();
    for (int trial = 0; trial < 600; ++trial) {
        // The factor runs from 10 down to 0.001, which is about the spacing of floats near 9000,
        // so the lattices range from blocks to slivers.
        const auto across = [&] { return any_vector() * std::pow(10, 2 - any_count(5)); };
        const points_t points = lattice(any_vector() * 9000, {any_vector() * 5, across(), across()},
                                        {any_count(200), any_count(3), any_count(3)});
        const indices_t triangles = triangles_of(points);
        // A repeated call must give the same triangles, even where Qhull has to jiggle the points.
        ASSERT_EQ(triangles, triangles_of(points));

        // Coordinates reach about 10000, where points within 0.01 of a plane count as flat; this
        // allows three times that.
        constexpr double tolerance = 0.03;
        for (const auto& [corner, normal] : faces_of(points, triangles))
            EXPECT_LE(overhang(points, triangles, normal.norm()), tolerance) << "trial " << trial;
        // The triangle of a line has no area and so no normal to look along; random directions
        // test its ends.
        for (int look = 0; look < 20; ++look)
            EXPECT_LE(overhang(points, triangles, any_vector().norm()), tolerance) << "trial " << trial;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(QuickHull, RefusesCoordinatesThatAreNotFinite)
{
    EXPECT_THROW(triangles_of({{0, 0, 0}, {1, NAN, 0}}), Korvex::ValueError);
    // The check comes before any work on the hull, so even a lone point is refused.
    EXPECT_THROW(triangles_of({{0, 0, INFINITY}}), Korvex::ValueError);
}
