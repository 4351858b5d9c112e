/*
 * Checks a grid that tells whether any point of a view lies strictly within a radius of a
 * position. The reference is a plain loop over the same points, and both get the same random
 * queries. Positions that are not finite, and views too large for ordinary cells, are tested by
 * hand-picked cases. The grid is built once from two coordinate lists of equal length and then
 * only queried.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "index/ActivityGrid.h"

#include <limits>
#include <tuple>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

struct Points {
    std::vector<double> xs;
    std::vector<double> ys;

    // Takes the squared radius, as the grid does. The comparison is strict, so a point exactly at
    // the radius is not found and a radius of 0 finds nothing.
    bool any_within(double x, double y, double r2) const
    {
        for (std::size_t index = 0; index < xs.size(); ++index) {
            const double dx = x - xs[index];
            const double dy = y - ys[index];
            if (dx * dx + dy * dy < r2) return true;
        }
        return false;
    }
};

/// Ticks and wires: a lattice of drift and pitch, where many distances equal the radius exactly; or points
/// strewn over a view so wide that the cells must grow.
Points random_view(Dice& dice, bool on_lattice)
{
    Points points;
    // The inner draw picks a small or a large upper limit, so that sparse views are common and not
    // just crowded ones.
    const int count = dice.between(1, dice.between(0, 1) == 0 ? 400 : 8000);
    for (int added = 0; added < count; ++added) {
        // Multiples of 0.5 and 3 are exact in binary, and so are their squares here. A tie with
        // the radius is thus a true tie, not a matter of rounding.
        points.xs.push_back(on_lattice ? 0.5 * dice.between(-60, 60) : dice.real(-1e5, 1e5));
        points.ys.push_back(on_lattice ? 3.0 * dice.between(-20, 20) : dice.real(-50, 50));
    }
    return points;
}

} // namespace

TEST(ActivityGrid, FindsAPointStrictlyWithinTheRadiusWhereverASearchOfAllPointsWould)
{
    Dice dice(11);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const bool on_lattice = trial % 2 == 0;
        const Points points = random_view(dice, on_lattice);
        const ActivityGrid grid(points.xs, points.ys);
        int found = 0;
        for (int query = 0; query < 400; ++query) {
            // Queries reach past the points, which end at 30 on this lattice, so positions outside
            // the grid are asked for as well.
            const double x = on_lattice ? 0.5 * dice.between(-70, 70) : dice.real(-1.1e5, 1.1e5);
            const double y = on_lattice ? 0.5 * dice.between(-150, 150) : dice.real(-60, 60);
            const double radius = std::array{6.0, 3.0, 0.5, 20.0}[dice.between(0, 3)];
            const bool expected = points.any_within(x, y, radius * radius);
            found += expected;
            ASSERT_EQ(grid.any_within(x, y, radius * radius), expected)
                << x << ", " << y << " within " << radius;
        }
        // Guards against a test that passes because nothing is ever found. In the strewn views
        // hits may be rare, so no count is asked of them.
        if (on_lattice) {
            EXPECT_GT(found, 0);
        }
    }
}

TEST(ActivityGrid, FindsNothingInAnEmptyViewOrForAPositionThatIsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> none;
    const ActivityGrid empty(none, none);
    EXPECT_FALSE(empty.any_within(0, 0, 36));

    const std::vector<double> xs{0, 0};
    const std::vector<double> ys{0, 3};
    const ActivityGrid grid(xs, ys);
    EXPECT_TRUE(grid.any_within(0.5, 0, 36));
    EXPECT_FALSE(grid.any_within(6, 0, 36)); // exactly at the radius
    EXPECT_FALSE(grid.any_within(0, 0, 0));
    for (const double odd : {nan, inf}) {
        EXPECT_FALSE(grid.any_within(odd, 0, 36));
        // The negation turns infinity into minus infinity, so both signs are covered, one on each
        // axis.
        EXPECT_FALSE(grid.any_within(0, -odd, 36));
    }

    // A view with a point off the finite plane is left to the search.
    const std::vector<double> odd_xs{nan, 100, 1};
    const std::vector<double> odd_ys{0, 0, -inf};
    // Here usable() is the answer to check: a caller has to ask it before relying on the grid. An
    // empty view does count as usable.
    EXPECT_FALSE(ActivityGrid(odd_xs, odd_ys).usable());
    EXPECT_TRUE(grid.usable());
    EXPECT_TRUE(empty.usable());

    // Views too thin, or too wide for doubles, for square cells.
    const std::vector<double> far_xs{-1e308, 1e308, 0, 0};
    const std::vector<double> far_ys{0, 0, 1e10, 3};
    const ActivityGrid far(far_xs, far_ys);
    // The radius is 6. From the point at y = 3, a query at 8.5 is 5.5 away and hits, while one at
    // 9 is exactly 6 away and misses. The last query has no point near it, however coarse the
    // cells are.
    for (const auto& [x, y, expected] : {std::tuple{1e308, 5.0, true},
                                         {-1e308, -5.0, true},
                                         {0.0, 1e10 - 5, true},
                                         {0.0, 8.5, true},
                                         {0.0, 9.0, false},
                                         {1e300, 0.0, false}}) {
        EXPECT_EQ(far.any_within(x, y, 36), expected) << x << ", " << y;
    }
}
