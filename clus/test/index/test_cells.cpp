/*
 * Checks the building blocks that sort points into halves and cells: a median split, a counting of
 * places by cell, the clamping of a position to a cell, and a radius search among voting points.
 * Each result is compared with a slower direct computation, or with a kd search for the voters.
 * CellSort stores one list of places plus the offset at which each cell begins. VoteCells has to
 * be asked whether it is usable before it is visited, because it declines some clouds.
 */
#include "KorvexClus/PointClouds.h"
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "index/MedianSplit.h"
#include "index/VoteCells.h"

#include <bit>
#include <numeric>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

/// At random, or on a coarse lattice, where many coordinates and distances tie.
std::vector<Point> random_points(Dice& dice, int count, bool on_lattice)
{
    std::vector<Point> points;
    for (int added = 0; added < count; ++added)
        points.push_back(centre + (on_lattice ? dice.lattice_offset(4, 125) : dice.offset(600)));
    return points;
}

TEST(MedianSplit, PutsTheLowerHalfAlongTheWidestAxisFirst)
{
    Dice dice(1);
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Point> points = random_points(dice, dice.between(2, 60), trial % 2 == 0);
        std::vector<std::uint32_t> order(points.size());
        std::iota(order.begin(), order.end(), 0);
        // The start is at most size - 2, so the range holds at least two items and both halves are
        // non-empty. It often starts past 0, which leaves a stretch in front that must not be
        // touched.
        const auto begin = static_cast<std::uint32_t>(dice.between(0, static_cast<int>(points.size()) - 2));
        const auto end = static_cast<std::uint32_t>(points.size());
        const std::vector<std::uint32_t> before = order;
        // The split reorders the list in place, which is why a copy was taken before it.
        const std::uint32_t middle = split_at_median(
            order, begin, end, [&](std::uint32_t item, std::size_t axis) { return points[item][axis]; });

        // The axis on which the points spread most, the first among equal spreads.
        std::size_t widest = 0;
        std::array<double, 3> spread{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // With a projection, minmax returns the items and not their coordinates, so low and
            // high are positions in points.
            const auto [low, high] = std::ranges::minmax(
                std::span(before).subspan(begin), {}, [&](std::uint32_t item) { return points[item][axis]; });
            spread[axis] = points[high][axis] - points[low][axis];
            // Strictly greater, so that the first axis wins a tie, as the split must also do. On
            // the lattice equal spreads are common.
            if (spread[axis] > spread[widest]) widest = axis;
        }
        // By coordinate, and by position among equals: the first half is the first of that order.
        std::vector<std::uint32_t> sorted(before.begin() + begin, before.end());
        std::ranges::sort(sorted, [&](std::uint32_t a, std::uint32_t b) {
            // The position breaks ties between equal coordinates, which makes the expected half
            // unique even when many points share the median.
            return std::pair(points[a][widest], a) < std::pair(points[b][widest], b);
        });
        // Of an odd number the second half gets the extra item: for begin 3 and end 10 the middle
        // is 3 + 7 / 2 = 6, giving 3 and 4 items.
        ASSERT_EQ(middle, begin + (end - begin) / 2);
        ASSERT_TRUE(std::equal(before.begin(), before.begin() + begin, order.begin())) << "outside the range";
        std::vector<std::uint32_t> first_half(order.begin() + begin, order.begin() + middle);
        // Only membership of the half is fixed. The order within it is left open, so both sides
        // are sorted before the comparison.
        std::ranges::sort(first_half);
        std::vector<std::uint32_t> expected(sorted.begin(), sorted.begin() + (middle - begin));
        std::ranges::sort(expected);
        ASSERT_EQ(first_half, expected) << trial;
    }
}

TEST(CellSort, ListsTheKeptPlacesOfEachCellInTheirOrder)
{
    Dice dice(2);
    for (int trial = 0; trial < 20; ++trial) {
        const std::size_t count = dice.between(0, 300);
        const std::size_t ncells = dice.between(1, 40);
        std::vector<std::size_t> cell(count);
        std::vector<bool> kept(count);
        for (std::size_t place = 0; place < count; ++place) {
            cell[place] = dice.between(0, static_cast<int>(ncells) - 1);
            // About a quarter of the places are left out. They must not appear in any cell, nor
            // shift the offsets of the others.
            kept[place] = dice.between(0, 3) != 0;
        }
        const CellSort sorted(
            count, ncells, [&](std::size_t place) { return kept[place]; },
            [&](std::size_t place) { return cell[place]; });
        // There is one offset more than there are cells, so that the end of the last cell can be
        // read like that of the others. If places 0, 2 and 5 are kept, in cells 1, 0 and 1 of two,
        // the offsets are 0, 1, 3 and the places 2, 0, 5.
        ASSERT_EQ(sorted.first.size(), ncells + 1);
        for (std::size_t c = 0; c < ncells; ++c) {
            std::vector<CellSort::index_t> expected;
            // Walking the places upwards gives each cell its places in ascending order, and the
            // sort has to preserve that.
            for (std::size_t place = 0; place < count; ++place) {
                if (kept[place] && cell[place] == c)
                    expected.push_back(static_cast<CellSort::index_t>(place));
            }
            const std::vector<CellSort::index_t> listed(sorted.places.begin() + sorted.first[c],
                                                        sorted.places.begin() + sorted.first[c + 1]);
            ASSERT_EQ(listed, expected) << trial << " cell " << c;
        }
        // The last offset equals the number of kept places, so nothing is stored beyond the cells.
        ASSERT_EQ(sorted.first.back(), sorted.places.size());
    }
}

TEST(CellSort, KeepsAPositionOffTheGridOnItsEdgeAndNotANumberInTheFirstCell)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double cells;
        int expected;
    };
    // With 5 cells the valid results are 0 to 4, and a fraction is cut off: 2.999 gives 2.
    // Infinity and not-a-number need handling before the conversion, since turning them into an
    // int is undefined in C++.
    for (const auto& [cells, expected] : {Case{-0.5, 0}, Case{0, 0}, Case{2.999, 2}, Case{3, 3}, Case{9.5, 4},
                                          Case{inf, 4}, Case{-inf, 0}, Case{nan, 0}})
        EXPECT_EQ(clamped_cell(cells, 5), expected) << cells;
}

using Hits = std::vector<std::pair<std::size_t, std::uint64_t>>;

/// By place, with the bits of each squared distance.
template <typename Found>
Hits by_place(const Found& found)
{
    Hits hits;
    for (const auto& [index, r2] : found)
        hits.emplace_back(index, std::bit_cast<std::uint64_t>(r2));
    std::ranges::sort(hits);
    return hits;
}

TEST(VoteCells, FindTheVotersOfAKdSearchWithTheSameSquaredDistances)
{
    Dice dice(3);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const std::vector<Point> points = random_points(dice, dice.between(0, 400), trial % 2 == 0);
        Simple3DPointCloud cloud;
        for (const Point& point : points)
            cloud.add(point);
        std::vector<bool> votes(points.size());
        // Roughly one point in five does not vote. The cells leave it out when they are built,
        // whereas the kd search finds it and the loop below filters it out.
        for (std::size_t index = 0; index < points.size(); ++index)
            votes[index] = dice.between(0, 4) != 0;
        // Few cells, many, and as many as the cloud would get.
        const double ncells = std::array{8.0, 4096.0, VoteCells::max_cells}[trial % 3];
        const VoteCells cells(
            cloud.points(), points.size(), [&](std::size_t index) { return votes[index]; }, ncells);
        ASSERT_TRUE(cells.usable());
        for (int query = 0; query < 30; ++query) {
            // Half of the queries start on a point of the cloud, where a distance of 0 occurs. The
            // others lie on a lattice of half the spacing that also reaches beyond the points.
            const Point origin =
                dice.between(0, 1) == 0
                    ? points.empty() ? centre : points[dice.between(0, static_cast<int>(points.size()) - 1)]
                    : centre + dice.lattice_offset(6, 62.5);
            // On the lattice 125 and 250 are exact distances between points, so both searches have
            // to agree on points right at the radius. A reach of 0 is tried as well.
            const double dis = std::array{0.0, 125.0, 250.0, dice.real(0, 900)}[dice.between(0, 3)];
            std::vector<std::pair<std::size_t, double>> found;
            cells.visit(origin, dis, [&](std::size_t index, double r2) { found.emplace_back(index, r2); });
            std::vector<std::pair<std::size_t, double>> searched;
            // The kd search takes the squared radius, the cells the plain one.
            for (const auto& [index, r2] : cloud.kd().radius(dis * dis, origin)) {
                if (votes[index]) searched.emplace_back(index, r2);
            }
            ASSERT_EQ(by_place(found), by_place(searched)) << origin << " " << dis;
        }
    }
}

TEST(VoteCells, LeaveACloudWithAVoterOffTheFiniteSpaceToTheSearch)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Point& odd : {Point(nan, 0, 0), Point(0, inf, 0), Point(0, 0, -inf)}) {
        Simple3DPointCloud cloud;
        cloud.add(centre);
        // Adding a finite centre leaves an infinite or not-a-number coordinate as it is, so just
        // this second point is odd.
        cloud.add(centre + odd);
        EXPECT_FALSE(VoteCells(cloud.points(), 2, [](std::size_t) { return true; }).usable()) << odd;
        // Unless it does not vote.
        EXPECT_TRUE(VoteCells(cloud.points(), 2, [](std::size_t index) { return index == 0; }).usable())
            << odd;
    }
}

} // namespace
