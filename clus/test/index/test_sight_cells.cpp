/*
 * Checks that the cells say no only where an exact scan finds nothing either: a yes may be
 * mistaken, a no may not. Random points and blind rectangles are queried through the cells and
 * through a scan of the same lists, and counts guard against answers that are all yes and queries
 * that meet nothing. Fixed cases then settle the answers for empty views, inverted rectangles, and
 * infinite or not-a-number input.
 */
#include "KorvexTest/Support.h"
#include "index/SightCells.h"
#include "support/Random.h"

#include <limits>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

using Rectangle = SightCells::Rectangle;

struct View {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<Rectangle> blind;

    /// Whether the rectangle holds a place nearer than `reach` on both axes to a point, or one of a blind
    /// rectangle.
    bool sees(const Rectangle& query, double reach) const
    {
        for (std::size_t index = 0; index < xs.size(); ++index) {
            // The distance from the point to the query along x, zero within its sides. For a point
            // at 10 and a query from 16 to 20 it is 6, which a reach of 6 does not see, as the
            // comparison is strict.
            const double dx = std::max({0.0, query.x_low - xs[index], xs[index] - query.x_high});
            const double dy = std::max({0.0, query.y_low - ys[index], ys[index] - query.y_high});
            if (dx < reach && dy < reach) return true;
        }
        for (const Rectangle& rectangle : blind) {
            // Sides that just touch count as meeting, and the reach is not added here as it is for
            // points.
            if (rectangle.x_low <= query.x_high && query.x_low <= rectangle.x_high &&
                rectangle.y_low <= query.y_high && query.y_low <= rectangle.y_high)
                return true;
        }
        return false;
    }
};

bool may_see(const SightCells& cells, const Rectangle& query)
{
    return cells.may_see(query.x_low, query.x_high, query.y_low, query.y_high);
}

} // namespace

TEST(SightCells, SaysNoOnlyWhereNothingSeenMeetsTheRectangle)
{
    // Ticks and wires on a lattice, where rectangles often end exactly at the reach or at a blind one's
    // side; or points strewn over a view so wide that the cells must grow.
    Dice dice(19);
    int nseen = 0;
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        const bool on_lattice = trial % 2 == 0;
        const auto x_at = [&] {
            // Queries may start beyond the points, here as far out as 225 where the points end at
            // 200, so that some meet nothing.
            return on_lattice ? 0.5 * dice.between(-450, 450) : dice.real(-1.1e5, 1.1e5);
        };
        const auto y_at = [&] { return on_lattice ? 0.5 * dice.between(-700, 700) : dice.real(-600, 600); };
        View view;
        const int count = dice.between(trial < 4 ? 0 : 1, 600);
        for (int added = 0; added < count; ++added) {
            view.xs.push_back(on_lattice ? 0.5 * dice.between(-400, 400) : dice.real(-1e5, 1e5));
            view.ys.push_back(on_lattice ? 3.0 * dice.between(-100, 100) : dice.real(-500, 500));
        }
        for (int added = dice.between(0, 4); added > 0; --added) {
            const double x = x_at();
            const double y = y_at();
            view.blind.push_back({x, x + dice.real(0, 300), y, y + 3.0 * dice.between(0, 3)});
        }
        const double reach = std::array{6.0, 0.5, 20.0}[dice.between(0, 2)];
        const SightCells cells(view.xs, view.ys, reach, view.blind, 2, {-1e300, 1e300},
                               on_lattice ? 1 << 23 : 1 << 12);
        ASSERT_TRUE(cells.usable());
        int nos = 0;
        for (int query = 0; query < 500; ++query) {
            const double x = x_at();
            const double y = y_at();
            const Rectangle rectangle{x, x + dice.real(0, 10), y, y + dice.real(0, 10)};
            const bool seen = view.sees(rectangle, reach);
            nseen += seen;
            // A yes is not held against the scan, since the cells may give one where nothing is
            // seen.
            if (may_see(cells, rectangle)) continue;
            ++nos;
            ASSERT_FALSE(seen) << x << ", " << y << ", reach " << reach;
        }
        // Cells that said yes to every query would pass the loop above.
        EXPECT_GT(nos, 0);
    }
    EXPECT_GT(nseen, 1000);
}

TEST(SightCells, TellsEmptyViewsBandsBeyondTrustAndPlacesThatAreNotNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> none;
    const SightCells empty(none, none, 6, {}, 2);
    EXPECT_TRUE(empty.usable());
    EXPECT_FALSE(empty.may_see(0, 1, 0, 1));

    // One blind rectangle alone, and one that holds nothing.
    const SightCells blind(none, none, 6, {{0, 100, 10, 13}, {50, 40, 0, 100}}, 2, {-1000, 1000});
    EXPECT_TRUE(blind.may_see(100, 120, 13, 20));
    // The second rectangle runs from 50 back to 40, so it does not hold 45. The query ends 5 below
    // the first one, less than the reach of 6, which does not widen blind rectangles.
    EXPECT_FALSE(blind.may_see(45, 45, 0, 5));
    EXPECT_TRUE(blind.may_see(0, 1, 999, 1001)); // beyond the trusted band

    const std::vector<double> xs{0, 100};
    const std::vector<double> ys{0, 30};
    const SightCells cells(xs, ys, 6, {}, 2);
    // The first point is 4 away along x and 5 along y, both under the reach of 6.
    EXPECT_TRUE(cells.may_see(-5, -4, 5, 5));
    EXPECT_FALSE(cells.may_see(50, 60, 10, 20));
    EXPECT_FALSE(cells.may_see(1, 0, 0, 1)); // holds no place
    // A query with a side that is not a number cannot be ruled out, so the answer is yes.
    EXPECT_TRUE(cells.may_see(nan, 1, 0, 1));
    EXPECT_TRUE(cells.may_see(0, 1, 0, nan));
    EXPECT_FALSE(cells.may_see(-2000, -1000, -50, 50));
    EXPECT_TRUE(cells.may_see(-inf, -1000, -inf, inf)); // beyond the places told apart

    // A point far beyond them leaves the others as they were.
    const std::vector<double> far_xs{0, 1e12};
    const SightCells with_far(far_xs, ys, 6, {}, 2);
    ASSERT_TRUE(with_far.usable());
    // The same two answers as without the far point, though the view now spans 1e12.
    EXPECT_TRUE(with_far.may_see(-5, -4, 5, 5));
    EXPECT_FALSE(with_far.may_see(50, 60, 10, 20));

    for (const double bad : {nan, inf}) {
        const std::vector<double> off{0, bad};
        // One place that is not finite, in a point or in a blind rectangle, makes the whole set
        // unusable.
        EXPECT_FALSE(SightCells(off, ys, 6, {}, 2).usable());
        EXPECT_FALSE(SightCells(xs, ys, 6, {{0, bad, 0, 1}}, 2).usable());
    }
}
