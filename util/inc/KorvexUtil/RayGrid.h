#pragma once

#include "KorvexUtil/Point.h"

#include <array>
#include <utility>
#include <vector>

/// The geometry of an anode face as layers of evenly spaced parallel rays.
///
/// Because the rays are evenly spaced, the crossing of two rays is linear in their two indices, and so is its
/// pitch in any third layer. A few small tables therefore answer every question about crossings.
namespace Korvex::RayGrid {

/// Layers 0 and 1 are the face's y and z limits, one strip each; the wire planes u, v, w follow.
inline constexpr int first_wire_layer = 2;
inline constexpr int nwire_layers = 3;
inline constexpr int layer_count = first_wire_layer + nwire_layers;

/// One ray: its layer and its index there.
struct coordinate_t {
    int layer = 0;
    int grid = 0;

    bool operator==(const coordinate_t&) const = default;
};

using crossing_t = std::pair<coordinate_t, coordinate_t>;
using crossings_t = std::vector<crossing_t>;

/// The wires [first, second), which lie between the rays of those two indices.
using grid_range_t = std::pair<int, int>;
using wire_ranges_t = std::array<grid_range_t, nwire_layers>;

template <typename T>
using per_layer_t = std::array<T, layer_count>;

/// One value for each ordered pair of layers. A layer that does not exist gives `std::out_of_range`.
template <typename T>
class LayerTable {
public:
    const T& operator()(int l, int m) const { return m_cells.at(l).at(m); }
    T& operator()(int l, int m) { return m_cells.at(l).at(m); }

private:
    per_layer_t<per_layer_t<T>> m_cells{};
};

struct Layer {
    Point center;     ///< a point on ray 0, from which the layer's pitches are measured
    Vector pitch_dir; ///< the unit vector in the y-z plane from one ray towards the next
    double pitch = 0;
};

/// The rays of one face. Rays of parallel layers never cross: what is asked of such a pair is not a number.
class Coordinates {
public:
    /// All layers lie in one plane of constant x.
    explicit Coordinates(const per_layer_t<Layer>& layers);

    static constexpr int nlayers() { return layer_count; }
    const per_layer_t<Point>& centers() const { return m_centers; }
    const per_layer_t<Vector>& pitch_dirs() const { return m_pitch_dirs; }
    const per_layer_t<double>& pitch_mags() const { return m_pitch_mags; }

    /// Entry (l, m) is the step along a ray of l between neighbouring rays of m.
    const LayerTable<Vector>& ray_jumps() const { return m_ray_jumps; }

    Point ray_crossing(const coordinate_t& a, const coordinate_t& b) const
    {
        return m_zero_crossings(a.layer, b.layer) + m_ray_jumps(b.layer, a.layer) * a.grid +
               m_ray_jumps(a.layer, b.layer) * b.grid;
    }

    /// How far the crossing of two rays lies from ray 0 of `layer`, along that layer's pitch.
    double pitch_location(const coordinate_t& a, const coordinate_t& b, int layer) const
    {
        const PitchTerms& terms = m_pitch_terms(a.layer, b.layer).at(layer);
        return terms.at_zero + terms.per_first * a.grid + terms.per_second * b.grid;
    }

    /// The corners of a convex outline as points, in order around it.
    std::vector<Point> ring_points(const crossings_t& corners) const;

private:
    struct PitchTerms {
        double at_zero, per_first, per_second;
    };

    void tabulate_crossings();
    void tabulate_pitches();

    per_layer_t<Point> m_centers;
    per_layer_t<Vector> m_pitch_dirs;
    per_layer_t<double> m_pitch_mags{};
    LayerTable<Point> m_zero_crossings;
    LayerTable<Vector> m_ray_jumps;
    LayerTable<per_layer_t<PitchTerms>> m_pitch_terms;
};

/// The band of one layer between two of its rays.
struct Strip {
    int layer = 0;
    grid_range_t bounds;
};

using strips_t = per_layer_t<Strip>;

/// The convex region that three wire ranges share within the limits of the face.
class Blob {
public:
    Blob(const Coordinates& coords, const wire_ranges_t& wires);

    /// One strip per layer, at the position of its layer.
    const strips_t& strips() const { return m_strips; }

    /// The vertices of the region, each once, in order around it; none when the strips share no area.
    const crossings_t& corners() const { return m_corners; }

private:
    strips_t m_strips;
    crossings_t m_corners;
};

} // namespace Korvex::RayGrid
