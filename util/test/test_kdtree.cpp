/*
 * Compares the k-d tree with a plain scan over all points, for the static and the dynamic index
 * alike. Points arrive in several appends with searches in between, so an index that misses later
 * additions is found out. Seeded generators make a failure repeatable. Further tests pin down the
 * order of results, queries that can find nothing, and integer coordinates.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/NFKDVec.h"

#include <random>

using namespace Korvex;
using namespace Korvex::NFKDVec;

namespace {

using Coordinates = std::vector<double>;

/// All points by distance, the lower index first among equals.
results_type rank_by_scan(const std::vector<Coordinates>& points, const Coordinates& query)
{
    results_type ranked;
    for (const Coordinates& point : points) {
        double r2 = 0;
        for (std::size_t dim = 0; dim < query.size(); ++dim)
            r2 += (query[dim] - point[dim]) * (query[dim] - point[dim]);
        // The size before the insertion is the index of the point, as both lists grow in step.
        ranked.emplace_back(ranked.size(), r2);
    }
    // Stability keeps equally distant points in index order; a plain sort could swap them and make
    // the comparison with the tree fail at random.
    std::ranges::stable_sort(ranked, {}, &hit_type::second);
    return ranked;
}

template <typename KdTree>
void expect_same_as_scan(const KdTree& tree, const std::vector<Coordinates>& points, const Coordinates& query)
{
    const results_type ranked = rank_by_scan(points, query);
    EXPECT_EQ(tree.nearest(query), ranked.front());
    EXPECT_EQ(tree.nearest(query, ranked.front().second), ranked.front());
    // One step below the smallest squared distance must find nothing. Stepping towards -1 works
    // for a distance of 0 too, where the limit turns negative.
    EXPECT_FALSE(tree.nearest(query, std::nextafter(ranked.front().second, -1)));
    EXPECT_EQ(tree.knn(5, query),
              results_type(ranked.begin(), ranked.begin() + std::min<int>(5, ranked.size())));

    // A radius on which a point lies exactly.
    const double r2 = ranked[ranked.size() / 4].second;
    // The cut is at the first point whose squared distance equals r2, because the radius is
    // exclusive. With distances 0, 0.09, 0.09 and 0.18, r2 is entry 4 / 4 = 1, that is 0.09, and
    // only the first point is inside.
    results_type inside(ranked.begin(), std::ranges::find(ranked, r2, &hit_type::second));
    results_type found = tree.radius(r2, query);
    // The scan ranks by distance while a radius search promises no such order, so both are sorted
    // before they are compared.
    std::ranges::sort(inside);
    std::ranges::sort(found);
    EXPECT_EQ(found, inside);
    EXPECT_EQ(tree.count(r2, query), inside.size());
    EXPECT_EQ(tree.count(r2, query, 3), std::min<std::size_t>(3, inside.size()));
}

template <typename Kind>
class KdTreeOfKind : public testing::Test {
};
using Kinds = testing::Types<IndexStatic, IndexDynamic>;
TYPED_TEST_SUITE(KdTreeOfKind, Kinds, );

} // namespace

TYPED_TEST(KdTreeOfKind, AgreesWithAScanWhileGrowing)
{
    for (const std::size_t ndim : {2, 3}) {
        std::mt19937 random(ndim);
        const auto lattice_point = [&](int extent) { // a coarse lattice makes ties and duplicates common
            Coordinates point(ndim);
            for (double& coordinate : point)
                coordinate = 0.3 * static_cast<double>(random() % extent);
            return point;
        };

        Tree<double, TypeParam> tree(ndim);
        std::vector<Coordinates> points;
        for (int round = 0; round < 60; ++round) {
            std::vector<Coordinates> columns(ndim);
            // Six rounds out of seven add 1 to 4 points, the seventh up to 200, so the tree grows
            // in both small and large steps.
            for (std::size_t count = 1 + random() % (round % 7 == 6 ? 200 : 4); count > 0; --count) {
                points.push_back(lattice_point(16));
                for (std::size_t dim = 0; dim < ndim; ++dim)
                    columns[dim].push_back(points.back()[dim]);
            }
            tree.append(columns);
            // Queries reach 0.3 * 23 = 6.9 while points end at 0.3 * 15 = 4.5, so many lie outside
            // the cloud.
            for (int query = 0; query < 20; ++query)
                expect_same_as_scan(tree, points, lattice_point(24));
        }
    }
}

// Callers keep the order of a radius search, so a flat cloud must find its points in the order in which the
// same points, lying at zero in the dimensions they lack, are found in space.
TYPED_TEST(KdTreeOfKind, FlatCloudsFindWhatTheSamePointsInSpaceFind)
{
    for (const std::size_t ndim : {1, 2}) {
        std::mt19937 random(ndim);
        const auto lattice = [&](int extent) { return 0.3 * static_cast<double>(random() % extent); };

        Tree<double, TypeParam> flat(ndim);
        Tree<double, TypeParam> space(3);
        for (int round = 0; round < 12; ++round) {
            std::vector<Coordinates> columns(3);
            for (std::size_t count = 1 + random() % (round % 4 == 3 ? 300 : 5); count > 0; --count) {
                for (std::size_t dim = 0; dim < 3; ++dim)
                    columns[dim].push_back(dim < ndim ? lattice(16) : 0.0);
            }
            const auto flat_dims = static_cast<std::ptrdiff_t>(ndim);
            flat.append(std::vector<Coordinates>(columns.begin(), columns.begin() + flat_dims));
            space.append(columns);
            for (int query = 0; query < 20; ++query) {
                Coordinates in_space{0, 0, 0};
                for (std::size_t dim = 0; dim < ndim; ++dim)
                    in_space[dim] = lattice(24);
                const Coordinates in_plane(in_space.begin(), in_space.begin() + flat_dims);
                // A multiple of 0.09, the square of the lattice step, puts many points on or next
                // to the limit, where a difference in rounding would show.
                const double r2 = 0.09 * static_cast<double>(random() % 40);
                // Compared unsorted on purpose: the order of the hits is part of what must agree.
                EXPECT_EQ(flat.radius(r2, in_plane), space.radius(r2, in_space));
                EXPECT_EQ(flat.knn(7, in_plane), space.knn(7, in_space));
            }
        }
    }
}

TEST(KdTree, PointlessQueriesFindNothing)
{
    Tree<double> tree(2);
    const Coordinates origin{0, 0};
    EXPECT_TRUE(tree.knn(1, origin).empty());

    tree.append({{0, 1}, {0, 1}});
    EXPECT_TRUE(tree.knn(0, origin).empty());
    // A point lies exactly at the origin, but the limit is exclusive, so radius 0 leaves it out.
    EXPECT_TRUE(tree.radius(0, origin).empty());
    // The query has three coordinates and the tree two dimensions; such a mismatch finds nothing
    // and does not throw.
    EXPECT_TRUE(tree.knn(1, Point()).empty());
    EXPECT_TRUE(tree.radius(9, Point()).empty());
    EXPECT_EQ(Korvex::Test::error_from<LogicError>([&] { tree.point3d(0); }),
              "NFKD::Tree: point3d requires 3 dimension, have 2");
}

TYPED_TEST(KdTreeOfKind, FindsIntegerPointsAddedAfterASearch)
{
    Tree<int, TypeParam> tree(2);
    tree.append({{0, 5}, {0, 5}});
    EXPECT_EQ(tree.nearest(Coordinates{4, 4}), hit_type(1, 2.0));

    tree.append({{4}, {5}});
    // Indices run on across appends, so the new point (4, 5) is number 2. Its squared distance to
    // (4, 4) is 1, against 2 for (5, 5) and 32 for (0, 0).
    EXPECT_EQ(tree.nearest(Coordinates{4, 4}), hit_type(2, 1.0));
    EXPECT_EQ(tree.knn(3, Coordinates{4, 4}), (results_type{{2, 1.0}, {1, 2.0}, {0, 32.0}}));
}
