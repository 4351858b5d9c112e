#pragma once

#include "KorvexClus/Facade_Cluster.h"
#include "KorvexUtil/BoundingBox.h"

#include <functional>
#include <span>

namespace Korvex::PointCloud::Facade {

/// Whether the detector's data speak against a straight track between two points. An empty test refuses
/// nothing.
using line_test_t = std::function<bool(const geo_point_t&, const geo_point_t&)>;

/// A length from which a line test refuses every line that has an end in a box, whatever its other end;
/// infinity where it cannot tell.
using refusal_reach_t = std::function<double(const BoundingBox&)>;

/// Whether a line test refuses every line from a point of one box to a point of the other; false where it
/// cannot tell.
using refusal_between_t = std::function<bool(const BoundingBox& from, const BoundingBox& to)>;

/// Whether a line test refuses every line from a point of one box to a point of any of the boxes `to`, all
/// inside `enclosing`; false where it cannot tell. Asked again and again of one group, so that what it
/// finds of the group once may serve every later question.
using refusal_toward_t = std::function<bool(const BoundingBox& from, const BoundingBox& enclosing,
                                            std::span<const BoundingBox* const> to)>;

/// What distinguishes the kinds of bridging.
struct BridgingRules {
    line_test_t refuses_closest = {};
    line_test_t refuses_directional = {};

    /// Whether the closest link of a pair that is too small to probe is tested at all.
    bool test_unprobed = true;

    /// Whether very large components are probed even in a cluster of a hundred components or more.
    bool always_probe_large = true;

    /// A long directional link counts as this much longer, so that paths prefer to go through charge.
    double long_link_factor = 1;

    /// Where given, the reach of `refuses_closest`, so that the pairs it must refuse are not searched.
    refusal_reach_t closest_refused_from = {};

    /// Where given, whether `refuses_closest` refuses every line between two pieces' boxes, so that a pair
    /// that is not probed, and whose link it must refuse, is not searched.
    refusal_between_t closest_refused_between = {};

    /// Where given, the same for a piece and a group of pieces, so that the pairs of the group whose links it
    /// must refuse are passed by together.
    refusal_toward_t closest_refused_toward = {};

    /// How many pairs of pieces may wait to be searched. Beyond it a pair is searched at once: the same
    /// bridges, with more searches, so that a cluster of many pieces that never join holds only the links
    /// found and not every pair of them (each waiting pair takes 24 bytes).
    std::size_t pairs_waiting_at_most = 1 << 22;

    /// A cluster whose pieces would need more pairs than this compared is refused, naming its pieces: where
    /// the line tests refuse the links of most pairs, each costs a line test, and the cluster would take
    /// far too long. The pairs looked at as they are offered count as they are, those searched at once for
    /// want of room to wait and those passed by because their links must be refused, so the count differs
    /// with the room for waiting and with what `closest_refused_between` and `closest_refused_toward` can
    /// tell. A pair counts once at most, so it takes more than 20,000 pieces; the blips of a large readout
    /// make some 19,000.
    std::size_t pairs_compared_at_most = 200'000'000;

    /// Rearranges the pieces, given by the lower x edge of their boxes, into the order in which their pairs
    /// are offered to the plain forest. Where the queue is full the order changes which pairs are searched,
    /// but never the bridges; tests shuffle it to show that.
    std::function<void(std::vector<std::uint32_t>& pieces)> reorder_offers = {};
};

/// Adds bridges between the connected components of a cluster's point graph.
///
/// Every two components get a link between their closest points. Large ones also probe along their own
/// directions for each other. Of the links that pass the line tests, those of a minimum spanning forest
/// become edges, one forest for each kind, and so does every very short link.
void bridge_components(const Cluster& cluster, const BridgingRules& rules, MCUGraph& graph);

/// Refuses a line on which too many points have two planes with neither activity nor a dead wire.
line_test_t unsupported_line_test(const Grouping& grouping);

/// The reach of that test: lines that must leave a box through places of too little evidence.
refusal_reach_t unsupported_line_reach(const Grouping& grouping);

/// Whether that test refuses every line between two boxes (`between`): it has too many points that lie,
/// for every line, where fewer than two planes may see anything; and the same for a box and a group of
/// boxes (`toward`), sharing what they find of each box. Nothing where the planes cannot be told.
struct LineRefusals {
    refusal_between_t between;
    refusal_toward_t toward;
};
LineRefusals unsupported_line_refusals(const Grouping& grouping);

/// The rules that weigh each plane's evidence by how the line lies to its wires and to the drift.
BridgingRules orientation_aware_rules(const Cluster& cluster);

/// For each blob, the component of its last point; -1 for a blob without points.
std::vector<int> components_of_blobs(const Cluster& cluster, const std::vector<int>& point_labels);

} // namespace Korvex::PointCloud::Facade
