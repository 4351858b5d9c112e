/*
 * Checks an index that finds pairs of boxes by the gap between them against a plain double loop
 * over the same boxes. Both sides give the two box indexes, lower first, and the gap, and the
 * lists must be equal, so a missing or doubled pair or a gap off by one bit fails. One index is
 * asked band after band, while the groups passed with each call may change in between. Smaller
 * cases pin the edges of a band, the bounds an enclosing box gives, and infinite corners.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "index/GapBands.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <tuple>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

using Found = std::vector<std::tuple<std::uint32_t, std::uint32_t, double>>;

BoundingBox box_of(const Point& corner, const Vector& size)
{
    return {corner, corner + size};
}

// The rule written out for each pair. The band is half open: with low 30 and high 60, a gap of 30
// is taken and one of 60 is left to the next band. Boxes of one group do not pair, nor does a box
// marked alone, whatever the other's group.
Found all_pairs(const std::vector<BoundingBox>& boxes, double low, double high,
                const std::vector<std::size_t>& group)
{
    Found found;
    for (std::uint32_t one = 0; one < boxes.size(); ++one) {
        for (std::uint32_t two = one + 1; two < boxes.size(); ++two) {
            const double gap = banded_gap(boxes[one], boxes[two]);
            const bool paired = group[one] != group[two] && group[one] != GapBands::alone;
            if (paired && group[two] != GapBands::alone && gap >= low && gap < high)
                found.emplace_back(one, two, gap);
        }
    }
    return found;
}

TEST(GapBands, FindsThePairsOfEachBandInTheOrderOfTheDoubleLoop)
{
    Dice dice(5);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const int count = dice.between(0, 300);
        const std::vector<BoundingBox> boxes =
            random_boxes(dice, count, centre, {.on_lattice = trial % 2 == 0});
        const GapBands bands(boxes);

        // Groups that merge as the bands widen, as the trees of a spanning forest do.
        std::vector<std::size_t> group(boxes.size());
        std::iota(group.begin(), group.end(), 0);
        // The bands run from 0 to 30, 30 to 60, 60 to 120 and on to 15360 to 30720. Each starts at
        // the very value where the last ended, so a gap on a border belongs to just one.
        for (double low = 0, high = 30; low < 20000; low = high, high *= 2) {
            Found found;
            bands.for_each_pair(low, high, group, [&](std::uint32_t one, std::uint32_t two, double gap) {
                found.emplace_back(one, two, gap);
            });
            ASSERT_EQ(found, all_pairs(boxes, low, high, group)) << low;
            // Some boxes are left out from a band on, as pieces that pair with none.
            for (std::size_t& item : group) {
                // The group copied may itself have changed in this pass, and a box that was alone
                // can join a group again, so each band must go by the groups as they stand at its
                // call.
                if (dice.between(0, 2) == 0) item = group[dice.between(0, count - 1)];
                if (dice.between(0, 9) == 0) item = GapBands::alone;
            }
        }
    }
}

TEST(GapBands, PassByTheToldPairsOfANodeAndKeepTheRestInOrder)
{
    // A node told of is not walked: each of its boxes' pairs in the band goes to `pass_by` once, at its own
    // gap, and one declined there takes its place among the pairs given in order.
    Dice dice(8);
    std::size_t npassed_by = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const int count = dice.between(2, 300);
        const std::vector<BoundingBox> boxes =
            random_boxes(dice, count, centre, {.on_lattice = trial % 2 == 0});
        const GapBands bands(boxes);
        std::vector<std::size_t> group(boxes.size());
        for (std::size_t& item : group)
            item = dice.between(0, 9) == 0 ? GapBands::alone : dice.between(0, count / 3);
        for (double low = 0, high = 30; low < 20000; low = high, high *= 2) {
            Found given;
            Found passed_by;
            // True hands the node's pairs to `pass_by`; false lets the walk go on into it. The
            // node's box must enclose its members, or what is decided by its gap would not hold
            // for them.
            const auto told = [&](std::uint32_t one, const BoxHierarchy::Node& node, double gap) {
                EXPECT_GE(node.end - node.begin, 2u);
                EXPECT_EQ(gap, banded_gap(boxes[one], node.box));
                for (std::uint32_t item = node.begin; item < node.end; ++item) {
                    const BoundingBox& inside = boxes[bands.members()[item]];
                    for (std::size_t axis = 0; axis < 3; ++axis) {
                        EXPECT_LE(node.box.low[axis], inside.low[axis]);
                        EXPECT_GE(node.box.high[axis], inside.high[axis]);
                    }
                }
                return dice.between(0, 2) == 0;
            };
            const auto pass_by = [&](std::uint32_t one, std::uint32_t two, double gap) {
                // The sum alone decides: 1 and 5 are declined and must turn up in `given`, 1 and 4
                // are kept here.
                const bool declined = (one + two) % 3 == 0;
                if (!declined) passed_by.emplace_back(one, two, gap);
                return !declined;
            };
            bands.for_each_pair(
                low, high, group,
                [&](std::uint32_t one, std::uint32_t two, double gap) { given.emplace_back(one, two, gap); },
                told, pass_by);
            // Order is required of the given pairs alone; the others are sorted here for the
            // merge. A pair reported both ways would stand in it twice and fail.
            EXPECT_TRUE(std::ranges::is_sorted(given)) << low;
            std::ranges::sort(passed_by);
            Found both;
            std::ranges::merge(given, passed_by, std::back_inserter(both));
            EXPECT_EQ(both, all_pairs(boxes, low, high, group)) << low;
            npassed_by += passed_by.size();
        }
    }
    // Without this the test would also pass if `told` were never called.
    EXPECT_GT(npassed_by, 10000u);
}

TEST(GapBands, BoundsTheGapOfEveryBoxInsideAnother)
{
    Dice dice(6);
    const std::vector<BoundingBox> boxes = random_boxes(dice, 200, centre);
    for (std::size_t at = 0; at + 20 <= boxes.size(); at += 20) {
        BoundingBox outer;
        for (std::size_t inside = at; inside < at + 20; ++inside)
            outer.extend(boxes[inside]);
        for (const BoundingBox& box : boxes) {
            for (std::size_t inside = at; inside < at + 20; ++inside) {
                // If the gap to the enclosing box is at or over a band's high end, or the largest
                // gap is under its low end, no box inside can pair in that band.
                EXPECT_LE(banded_gap(box, outer), banded_gap(box, boxes[inside]));
                EXPECT_GE(largest_banded_gap(box, outer), banded_gap(box, boxes[inside]));
            }
        }
    }
}

TEST(GapBands, KeepsAGapAtTheLowEdgeAndNotAtTheHighOne)
{
    const std::vector<BoundingBox> boxes{box_of({0, 0, 0}, {1, 1, 1}), box_of({31, 0, 0}, {1, 1, 1}),
                                         box_of({0, 61, 0}, {1, 1, 1})};
    const GapBands bands(boxes);
    // The first two boxes lie 30 apart along x, but the edge is taken from the function so that it
    // matches to the last bit. The third lies 60 from the first along y, just past the first
    // call's upper limit.
    const double gap = banded_gap(boxes[0], boxes[1]);
    Found found;
    const auto keep = [&](std::uint32_t one, std::uint32_t two, double at) {
        found.emplace_back(one, two, at);
    };
    bands.for_each_pair(gap, 60 * (1 - 1e-9), {0, 1, 2}, keep);
    EXPECT_EQ(found, (Found{{0, 1, gap}}));
    found.clear();
    bands.for_each_pair(0, gap, {0, 1, 2}, keep);
    EXPECT_TRUE(found.empty());
}

TEST(GapBands, PairBoxesWithoutEndAsTheDoubleLoopDoes)
{
    // Boxes that run without end along an axis, or lie at its end, among ordinary ones. Boxes with a corner
    // that is not a number are outside the rule.
    const double inf = std::numeric_limits<double>::infinity();
    Dice dice(7);
    for (const BoundingBox& odd :
         {BoundingBox{{-inf, 0, 0}, {0, 1, 1}}, BoundingBox{{0, 0, 0}, {1, inf, 1}},
          BoundingBox{{inf, 0, 0}, {inf, 1, 1}}, BoundingBox{{-inf, 0, 0}, {inf, 1, 1}}, BoundingBox{}}) {
        std::vector<BoundingBox> boxes = random_boxes(dice, 40, centre);
        boxes[dice.between(0, 39)] = odd;
        // Both draws may hit one place. Otherwise the odd box also meets its twin, where infinity
        // less infinity may arise, which is not a number.
        boxes[dice.between(0, 39)] = odd;
        const GapBands bands(boxes);
        std::vector<std::size_t> group(boxes.size());
        std::iota(group.begin(), group.end(), 0);
        // The last band still leaves out an infinite gap, since infinity is not less than itself.
        // A gap that is not a number fails the comparisons in `all_pairs` and is in no band.
        for (const auto& [low, high] : {std::pair{0.0, 1e-300}, {0.0, 500.0}, {500.0, inf}}) {
            Found found;
            bands.for_each_pair(low, high, group, [&](std::uint32_t one, std::uint32_t two, double gap) {
                found.emplace_back(one, two, gap);
            });
            EXPECT_EQ(found, all_pairs(boxes, low, high, group))
                << odd.low.x() << " " << odd.high.x() << " " << low;
        }
    }
}

} // namespace
