#pragma once

#include "KorvexIface/IAnodeFace.h"

#include <array>
#include <optional>
#include <vector>

/// Regions of a face in terms of its wires, and how the charge of one slice is tiled with them.
namespace Korvex::Sim {

inline constexpr int nplanes = RayGrid::nwire_layers;

using range_t = RayGrid::grid_range_t;

/// The region that one range of wires in each plane has in common.
using strips_t = RayGrid::wire_ranges_t;

/// Charge in a region, during one slice.
struct Tile {
    strips_t strips;
    double charge = 0;
    int truth = 0;
};

/// A short piece of a track.
struct Deposit : Tile {
    std::array<int, nplanes> middle; ///< the wire over its middle, in each plane
};

inline int width(const range_t& range)
{
    return range.second - range.first;
}

inline int nwires(const IAnodeFace& face, int plane)
{
    return static_cast<int>(face.planes().at(plane)->wires().size());
}

/// Where a point lies across one layer of the ray grid, in rays from ray 0.
double ray_position(const IAnodeFace& face, int layer, const Point& point);

/// The wires within `margin` of the stretch from `a` to `b`.
strips_t strips_over(const IAnodeFace& face, const Point& a, const Point& b, double margin);

/// Whether two regions overlap or abut in every plane.
bool touch(const strips_t& a, const strips_t& b);

/// The same region without the wires that miss it; nothing when the strips share no area on the face.
std::optional<strips_t> trimmed(const IAnodeFace& face, strips_t strips);

/// The region trimmed, and widened again where it would be too slim to hold a sample point.
std::optional<strips_t> blob_strips(const IAnodeFace& face, const strips_t& strips);

/// The blobs that cover the deposits of one slice, each with the label that gave it most charge.
std::vector<Tile> tile(const IAnodeFace& face, const std::vector<Deposit>& deposits);

} // namespace Korvex::Sim
