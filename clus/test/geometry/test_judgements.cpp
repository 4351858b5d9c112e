#include "geometry/BruteForce.h"

#include <gtest/gtest.h>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

constexpr Vector along{0, 0.6, 0.8};

/// A point every 2 mm, from the centre outwards.
std::vector<Point> arm(const Vector& dir, int npoints = 150)
{
    return row_of(npoints, centre + dir.norm(), dir.norm() * 2);
}

bool is_vertex(const std::vector<std::vector<Point>>& parts, double asy_cut, double occupied_cut)
{
    HandMade event;
    Cluster& cluster = event.add({{.points = {centre}, .charge = 1e-3}});
    for (const std::vector<Point>& part : parts) {
        // The heavy first arm decides the direction, and its far end keeps the local centre from moving.
        for (const Point& point : part)
            event.add(cluster, {.points = {point},
                                .charge = &part == &parts[0] && distance(point, centre) > 40 ? 9. : 1e-9});
    }
    Point point = centre;
    return cluster.judge_vertex(point, asy_cut, occupied_cut);
}

TEST(Vertex, IsWhereTheChargeLiesToOneSide)
{
    // 125 points of the first arm lie within 250 mm.
    EXPECT_TRUE(is_vertex({arm(along)}, 0.95, 0));
    EXPECT_TRUE(is_vertex({arm(along), arm(-along, 40)}, 0.5, 0));
    EXPECT_FALSE(is_vertex({arm(along), arm(-along, 43)}, 0.5, 0));
}

TEST(Vertex, IsWhereOneTrackDoesNotAccountForTheCharge)
{
    EXPECT_FALSE(is_vertex({arm(along), arm(-along)}, 0.1, 1));
    EXPECT_FALSE(is_vertex({arm(along), arm(-along + drift_dir * 0.28)}, 0.1, 1)) << "a bend of 16 degrees";
    EXPECT_TRUE(is_vertex({arm(along), arm(-along + drift_dir * 0.47)}, 0.1, 0.85)) << "one of 25 degrees";

    // Of 225 points within 150 mm, the two long arms and the first 15 mm of the third lie on the track: 70%.
    EXPECT_TRUE(is_vertex({arm(along), arm(-along), arm(drift_dir)}, 0.9, 0.72));
    EXPECT_FALSE(is_vertex({arm(along), arm(-along), arm(drift_dir)}, 0.9, 0.69));
}

TEST(Vertex, ForgivesOnePlaneAWiderDistance)
{
    // Only the plane whose pitch runs along z sees all of an offset in z; the others see half of it.
    const auto with_stray_at = [](const Vector& offset) {
        const Vector back{-1, 1e-3, 1e-3};
        return is_vertex({arm(-back), arm(back), {centre + Vector(25, 0, 0) + offset}}, 0.9, 1);
    };
    EXPECT_FALSE(with_stray_at({0, 0, 23.5}));
    EXPECT_TRUE(with_stray_at({0, 0, 24.5}));
    EXPECT_FALSE(with_stray_at({0, 17, 0}));
    EXPECT_TRUE(with_stray_at({0, 18, 0})) << "two planes see 15.6 mm";
}

TEST(Vertex, JudgementMovesThePointToTheLocalCentreOfCharge)
{
    HandMade event;
    const Cluster& cluster = event.add({{.points = {centre}},
                                        {.points = {centre + Vector(0, 28, 0)}, .charge = 3},
                                        {.points = {centre + Vector(0, -30, 0)}}});
    Point point = centre;
    EXPECT_FALSE(cluster.judge_vertex(point, 0.9, 0));
    EXPECT_EQ(point, centre + Vector(0, 21, 0));

    point = centre + Vector(500, 0, 0);
    EXPECT_FALSE(cluster.judge_vertex(point, -1, 2)) << "nothing is near";
}

TEST(XBoundary, SplitsOffFewPointsThatLieWellOutside)
{
    struct Case {
        std::vector<std::vector<double>> blobs; ///< beside a first one, with 40 points from limit to limit
        std::vector<int> groups;
    };
    for (const auto& [blobs, groups] : std::vector<Case>{
             {{}, {}},
             {{{89}}, {2, 1}},
             {{{90}}, {}},
             {{{501}}, {2, 3}},
             {{{500}}, {}},
             {{{520}, {}, {80}}, {2, 3, 2, 1}},
             {{{95}, {520}}, {2, 2, 3}},
             {{{80}, {495}}, {2, 1, 2}},
             {{{80}, {95}}, {}},
             {{{80, 80, 520}}, {}},               // 7.5% is too many
             {{{80, 200}, {200, 80}}, {2, 1, 2}}, // a blob goes with its first point
         }) {
        HandMade event;
        Cluster& cluster = event.add({{.points = row_of(40, {100, 0, 0}, {10, 0, 0})}});
        for (const std::vector<double>& xs : blobs) {
            BlobSketch blob;
            for (const double x : xs)
                blob.points.emplace_back(x, 0, 0);
            event.add(cluster, blob);
        }
        EXPECT_EQ(cluster.examine_x_boundary(100, 490), groups) << testing::PrintToString(blobs);
    }
}

} // namespace
