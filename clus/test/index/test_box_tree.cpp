/*
 * Checks that a tree of bounding boxes finds the same boxes as a plain double loop, and in the
 * same order. One predicate, within, defines what counts as near, and both reference searches use
 * it. The tree is built from a finished list of boxes and reports positions in that list, so the
 * boxes must be in place before it is constructed. Random, lattice, empty and infinite boxes are
 * covered.
 */
#include "KorvexTest/Support.h"
#include "facade/Rounding.h"
#include "geometry/BruteForce.h"
#include "index/BoxTree.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// An empty box is near everything, whatever the reach. The comparison is negated on purpose: if
// the gap is not a number, the pair counts as near, where a plain <= would leave it out.
bool within(const BoundingBox& a, const BoundingBox& b, double reach)
{
    return a.empty() || b.empty() || !(a.gap2(b) > generous_square(reach));
}

// Pairs come out by first position, then by second, with the first always the smaller. The tests
// compare whole lists, so the tree has to keep this order too.
Pairs all_pairs_within(const std::vector<BoundingBox>& boxes, double reach)
{
    Pairs pairs;
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        for (std::size_t second = first + 1; second < boxes.size(); ++second) {
            if (within(boxes[first], boxes[second], reach)) pairs.emplace_back(first, second);
        }
    }
    return pairs;
}

Pairs visited_pairs(const BoxTree& tree, double reach)
{
    Pairs pairs;
    tree.for_each_pair_within(
        reach, [&](std::size_t first, std::size_t second) { pairs.emplace_back(first, second); });
    return pairs;
}

/// Unit cubes on a lattice, so that many gaps equal the reach exactly.
std::vector<BoundingBox> lattice_boxes(Dice& dice, int count)
{
    std::vector<BoundingBox> boxes(count);
    for (BoundingBox& box : boxes) {
        // The cubes have side 1 and their corners lie whole steps apart, so corners 3 steps apart
        // along one axis leave a gap of 2, one of the reaches tried.
        const Point corner = centre + dice.lattice_offset(6, 1);
        box.extend(corner);
        box.extend(corner + Vector{1, 1, 1});
    }
    return boxes;
}

TEST(BoxTree, FindsThePairsOfTheDoubleLoopInItsOrder)
{
    Dice dice(11);
    for (int trial = 0; trial < 30; ++trial) {
        const bool on_lattice = trial % 3 == 0;
        // A count of 0 or 1 is possible, for which there is no pair to visit.
        const int count = dice.between(0, 400);
        const std::vector<BoundingBox> boxes =
            on_lattice ? lattice_boxes(dice, count) : random_boxes(dice, count, centre, {.one_empty_in = 20});
        const BoxTree tree(boxes);
        for (const double reach : {0.0, 1.0, 2.0, 20.0, 800.0}) {
            ASSERT_EQ(visited_pairs(tree, reach), all_pairs_within(boxes, reach)) << trial << " " << reach;
        }
    }
}

TEST(BoxTree, FindsTheBoxesNearAnyBoxAscending)
{
    Dice dice(12);
    const std::vector<BoundingBox> boxes = random_boxes(dice, 300, centre, {.one_empty_in = 20});
    const BoxTree tree(boxes);
    // The queries are boxes of their own, not members of the tree. An empty query must return
    // every position, and an empty box in the tree must turn up in every answer.
    const std::vector<BoundingBox> queries = random_boxes(dice, 50, centre, {.one_empty_in = 20});
    for (const BoundingBox& query : queries) {
        for (const double reach : {0.0, 150.0, 1500.0}) {
            std::vector<std::size_t> expected;
            for (std::size_t position = 0; position < boxes.size(); ++position) {
                if (within(query, boxes[position], reach)) expected.push_back(position);
            }
            ASSERT_EQ(tree.near(query, reach), expected) << reach;
        }
    }
}

TEST(BoxTree, KeepsAGapOfExactlyTheReach)
{
    BoundingBox one{{0, 0, 0}, {1, 1, 1}};
    // Along x the gap is 4 - 1 = 3, while along y and z the boxes touch at 1, so the squared gap
    // is 9. A reach of 2.99 gives about 8.94 and must miss, so any allowance for rounding has to
    // stay smaller than that.
    BoundingBox two{{4, 1, 1}, {5, 2, 2}};
    const BoxTree tree({one, two});
    EXPECT_EQ(visited_pairs(tree, 3), (Pairs{{0, 1}}));
    EXPECT_TRUE(visited_pairs(tree, 2.99).empty());
}

TEST(BoxTree, FindsBoxesOffTheFiniteSpaceAsTheDoubleLoopDoes)
{
    // A box whose corners are not numbers is empty, and never out of reach; one without end along an axis
    // is out of reach as its gap says.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Dice dice(13);
    for (const BoundingBox& odd :
         {BoundingBox{{nan, 0, 0}, {nan, 1, 1}}, BoundingBox{{-inf, 0, 0}, {0, 1, 1}},
          BoundingBox{{0, 0, 0}, {1, inf, 1}}, BoundingBox{{inf, 0, 0}, {inf, 1, 1}},
          BoundingBox{{-inf, 0, 0}, {inf, 1, 1}}}) {
        std::vector<BoundingBox> boxes = random_boxes(dice, 60, centre);
        // Two copies are placed, so that the odd box is usually also paired with its like. Two
        // boxes at the same infinity can have a gap of infinity minus infinity, which is not a
        // number. The draws may hit the same position, leaving just one copy.
        boxes[dice.between(0, 59)] = odd;
        boxes[dice.between(0, 59)] = odd;
        const BoxTree tree(boxes);
        for (const double reach : {0.0, 150.0, 1500.0})
            EXPECT_EQ(visited_pairs(tree, reach), all_pairs_within(boxes, reach))
                << odd.low.x() << " " << reach;
    }
}

} // namespace
