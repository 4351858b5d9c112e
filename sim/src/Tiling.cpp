/*
 * Turns the deposits of one slice into blobs, each a range of wires per plane. Deposits that
 * touch, directly or through others, form a group; a group that is too wide is halved and tiled
 * again, and the rest become one blob each. The strips of a blob are first trimmed to the area
 * they share and then widened until a stepped sampler finds a point in them. Wire ranges exclude
 * their end, and wire n lies between rays n and n + 1.
 */
#include "Tiling.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace Korvex::Sim {

namespace {

/// A track that lies within one slice would otherwise give a single blob, metres across.
constexpr int max_blob_wires = 12;

// The neutral start for hull: joined with any range it gives that range. Its width would overflow,
// so it must be joined before it is measured.
constexpr range_t no_wires{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};

int layer_of(int plane)
{
    return plane + RayGrid::first_wire_layer;
}

range_t hull(const range_t& a, const range_t& b)
{
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

range_t overlap(const range_t& a, const range_t& b)
{
    // Ranges that lie apart give a negative width, which touch relies on: [2, 5) and [5, 8) give
    // width 0 and abut, while [2, 4) and [5, 8) give -1.
    return {std::max(a.first, b.first), std::min(a.second, b.second)};
}

/// Whether an outermost wire of plane `a` crosses one of plane `b` within the strip of plane `c`.
bool outer_wires_cross_within(const IAnodeFace& face, const strips_t& strips, int a, int b, int c)
{
    const auto crossing = [&](int ray_a, int ray_b) {
        return face.raygrid().ray_crossing({layer_of(a), ray_a}, {layer_of(b), ray_b});
    };
    for (const int wire_a : {strips[a].first, strips[a].second - 1}) {
        for (const int wire_b : {strips[b].first, strips[b].second - 1}) {
            // The mean of the crossings of the lower and of the upper rays is the middle of the
            // cell where the two wires cross.
            const Point point = (crossing(wire_a, wire_b) + crossing(wire_a + 1, wire_b + 1)) / 2;
            const double position = ray_position(face, layer_of(c), point);
            if (strips[c].first <= position && position <= strips[c].second) return true;
        }
    }
    return false;
}

/// A stepped sampler always tries the outermost wires of the narrowest and the widest strip. This finds a
/// plane whose strip would then reject them all, whichever way the sampler breaks ties.
std::optional<int> plane_that_rejects_all(const IAnodeFace& face, const strips_t& strips)
{
    for (int plane = 0; plane < nplanes; ++plane) {
        const int a = (plane + 1) % nplanes;
        const int b = (plane + 2) % nplanes;
        const int own = width(strips[plane]);
        // The product is zero or less when this strip's width lies between the other two or equals
        // one of them. Widths 2 and 5 around 3 give -1 * 2 = -2, so the others are the narrowest
        // and the widest. With ties several planes qualify, and each is tested.
        const bool between = (width(strips[a]) - own) * (width(strips[b]) - own) <= 0;
        if (between && !outer_wires_cross_within(face, strips, a, b, plane)) return plane;
    }
    return std::nullopt;
}

/// The deposits, sorted into groups that touch.
std::vector<std::vector<Deposit>> touching_groups(std::vector<Deposit> rest)
{
    std::vector<std::vector<Deposit>> groups;
    while (!rest.empty()) {
        std::vector<Deposit> group{rest.back()};
        rest.pop_back();
        // The group grows while it is walked, so deposits reached through others join as well.
        for (std::size_t i = 0; i < group.size(); ++i) {
            // The strips are copied into the predicate because its push_back may reallocate the
            // group.
            std::erase_if(rest, [&group, reached = group[i].strips](const Deposit& deposit) {
                const bool joins = touch(reached, deposit.strips);
                if (joins) group.push_back(deposit);
                return joins;
            });
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

Tile cover(const std::vector<Deposit>& group)
{
    Tile whole{{no_wires, no_wires, no_wires}};
    std::map<int, double> charge_by_truth;
    for (const Deposit& deposit : group) {
        std::ranges::transform(whole.strips, deposit.strips, whole.strips.begin(), hull);
        whole.charge += deposit.charge;
        charge_by_truth[deposit.truth] += deposit.charge;
    }
    // The map is ordered by label, and the first maximum wins, so equal charges go to the smallest
    // label. The group must not be empty.
    whole.truth =
        std::ranges::max_element(charge_by_truth, {}, [](const auto& entry) { return entry.second; })->first;
    return whole;
}

/// The deposits whose middle lies on some wires of one plane, cut back to those wires.
std::vector<Deposit> deposits_on(const std::vector<Deposit>& group, int plane, const range_t& wires)
{
    std::vector<Deposit> kept;
    for (Deposit deposit : group) {
        // The middle decides, not the strip: a deposit that straddles the cut goes to one half
        // with all its charge, so nothing is counted twice.
        if (deposit.middle[plane] < wires.first || deposit.middle[plane] >= wires.second) continue;
        deposit.strips[plane] = overlap(deposit.strips[plane], wires);
        kept.push_back(deposit);
    }
    return kept;
}

} // namespace

double ray_position(const IAnodeFace& face, int layer, const Point& point)
{
    const RayGrid::Coordinates& grid = face.raygrid();
    return (point - grid.centers()[layer]).dot(grid.pitch_dirs()[layer]) / grid.pitch_mags()[layer];
}

strips_t strips_over(const IAnodeFace& face, const Point& a, const Point& b, double margin)
{
    strips_t strips;
    for (int plane = 0; plane < nplanes; ++plane) {
        const int layer = layer_of(plane);
        // The braces select the overload of minmax that returns values; the one with two arguments
        // would return references to temporaries.
        const auto [low, high] = std::minmax({ray_position(face, layer, a), ray_position(face, layer, b)});
        const double reach = margin / face.raygrid().pitch_mags()[layer];
        const auto on_plane = [&](double ray) {
            return static_cast<int>(std::clamp<double>(std::floor(ray), 0, nwires(face, plane)));
        };
        // Positions 2.5 to 4.2 without margin give [2, 5), the wires 2, 3 and 4. A stretch wholly
        // beyond the plane is clamped to an empty range.
        strips[plane] = {on_plane(low - reach), on_plane(high + reach + 1)};
    }
    return strips;
}

bool touch(const strips_t& a, const strips_t& b)
{
    return std::ranges::equal(a, b,
                              [](const range_t& p, const range_t& q) { return width(overlap(p, q)) >= 0; });
}

std::optional<strips_t> trimmed(const IAnodeFace& face, strips_t strips)
{
    constexpr double sliver = 0.01; // of a wire: what a corner may reach past a ray without taking it along

    const RayGrid::Coordinates& grid = face.raygrid();
    const RayGrid::Blob shape(grid, strips);
    if (shape.corners().empty()) return std::nullopt;
    for (int plane = 0; plane < nplanes; ++plane) {
        range_t reached = no_wires;
        for (const auto& [a, b] : shape.corners()) {
            const double ray = ray_position(face, layer_of(plane), grid.ray_crossing(a, b));
            // A corner at 4.5 takes in wire 4, but one at 5.005 gives 5 for both ends and so does
            // not add wire 5.
            reached = hull(reached, {static_cast<int>(std::floor(ray + sliver)),
                                     static_cast<int>(std::ceil(ray - sliver))});
        }
        strips[plane] = overlap(strips[plane], reached);
    }
    // Narrowed strips can lose their common area, so the corners are looked for once more.
    if (RayGrid::Blob(grid, strips).corners().empty()) return std::nullopt;
    return strips;
}

std::optional<strips_t> blob_strips(const IAnodeFace& face, const strips_t& strips)
{
    std::optional<strips_t> result = trimmed(face, strips);
    if (!result) return std::nullopt;
    // Strips only grow here, by up to a wire on each side, and stop at the plane's edges, so the
    // loop ends. Widening one plane can make another the middle one, hence the fresh search each
    // time.
    while (const std::optional<int> plane = plane_that_rejects_all(face, *result)) {
        range_t& wires = (*result)[*plane];
        const range_t wider = overlap({wires.first - 1, wires.second + 1}, {0, nwires(face, *plane)});
        if (wider == wires) return std::nullopt;
        wires = wider;
    }
    return result;
}

std::vector<Tile> tile(const IAnodeFace& face, const std::vector<Deposit>& deposits)
{
    std::vector<Tile> blobs;
    for (const std::vector<Deposit>& group : touching_groups(deposits)) {
        const Tile whole = cover(group);
        const auto widest = std::ranges::max_element(whole.strips, {}, width);
        if (width(*widest) <= max_blob_wires) {
            if (const auto strips = blob_strips(face, whole.strips))
                blobs.push_back({*strips, whole.charge, whole.truth});
            continue;
        }
        const int plane = static_cast<int>(widest - whole.strips.begin());
        // Wires [10, 23) are 13 wide and split into [10, 16) and [16, 23). Each half is grouped
        // anew, since the deposits left in it need not touch any more.
        const int cut = widest->first + width(*widest) / 2;
        for (const range_t& half : {range_t{widest->first, cut}, range_t{cut, widest->second}})
            std::ranges::copy(tile(face, deposits_on(group, plane, half)), std::back_inserter(blobs));
    }
    return blobs;
}

} // namespace Korvex::Sim
