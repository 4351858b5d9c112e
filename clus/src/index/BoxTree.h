#pragma once

#include "index/BoxHierarchy.h"

#include <cstdint>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// Finds, among fixed boxes, those that come within a reach of another box.
///
/// A loop over pairs of clusters whose test begins with a box-gap cut need only visit the pairs that pass it.
/// The boxes are grouped in a hierarchy of enclosing boxes, and a whole group is passed over when its
/// enclosing box is out of reach, since no box inside it can be nearer. The cut is the tests' own: a gap
/// whose square exceeds `generous_square(reach)` is out of reach, so nothing is missed that a test of the
/// same or a shorter reach would keep. An empty box, that of a cluster without points, is never out of reach,
/// because the tests never rule such a cluster out by its box.
///
/// Points off the finite space: see the rule of every index in docs/architecture.md.
class BoxTree {
public:
    explicit BoxTree(std::vector<BoundingBox> boxes);

    std::size_t size() const { return m_boxes.size(); }

    /// The positions from `from` on of the boxes within `reach` of `box`, ascending.
    std::vector<std::size_t> near(const BoundingBox& box, double reach, std::size_t from = 0) const;

    /// Calls `visit(i, j)` for every pair of positions i < j whose boxes lie within `reach`, in the order of
    /// i and then of j. The pairs are found as they are visited, since a busy event has very many.
    template <typename Visit>
    void for_each_pair_within(double reach, Visit visit) const
    {
        for (std::size_t first = 0; first < m_boxes.size(); ++first) {
            for (const std::size_t second : near(m_boxes[first], reach, first + 1))
                visit(first, second);
        }
    }

private:
    std::vector<BoundingBox> m_boxes;
    std::vector<std::size_t> m_empty; ///< the positions of the boxes without points, ascending
    BoxHierarchy m_hierarchy;         ///< of the boxes with points
};

} // namespace Korvex::PointCloud::Facade
