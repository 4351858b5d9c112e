#pragma once

#include "KorvexAux/EventTables.h"
#include "KorvexIface/IAnodeFace.h"
#include "KorvexUtil/Point.h"
#include "KorvexUtil/Units.h"

#include <vector>

/// A stand-in for a detector and its imaging: line segments become the tables of an event.
///
///     Scene scene{.segments = {{a, b}, {c, d}}, .dead_wires = dead_wires_over(face, b, c)};
///     auto live = Aux::live_cluster(Sim::image(face, scene), anode);
namespace Korvex::Sim {

/// The truth label of a blob that holds no real charge.
inline constexpr int ghost = -1;

/// A straight stretch of ionisation. One without length is a dot with the charge of one millimetre.
struct Segment {
    Point from;
    Point to;
    int truth = 0;                            ///< the label of its blobs
    double charge_density = 5000 / units::mm; ///< a minimum-ionising particle's
    double width = 7 * units::mm;             ///< across the drift, after diffusion
};

/// The wires [first, end) of plane 0, 1 or 2, dead for the whole readout.
struct DeadWires {
    int plane = 0;
    int first = 0;
    int end = 0;
};

/// How charge is recorded in time. The defaults are those of the example job.
struct Readout {
    double drift_speed = 1.101 * units::mm / units::us;
    double time_offset = -1600 * units::us;
    double slice_span = 2 * units::us;
    int nslices = 2400;
    int slices_per_dead_slice = 120;
};

struct Scene {
    std::vector<Segment> segments{};
    std::vector<DeadWires> dead_wires{};
    bool ghosts = false; ///< also make blobs where the wires of unrelated charges cross
    Readout readout{};
    int ident = 0;
};

/// What one face makes of a scene.
///
/// Charge needs two live planes to be seen: a track runs through the dead wires of one plane, and breaks
/// where those of two cross, which is a dead region. Charge outside the face or the readout is lost. Every
/// live blob yields a point when sampled by the "stepped" strategy with its defaults.
Aux::EventTables image(const IAnodeFace& face, const Scene& scene);

/// The wires of each plane that pass over the stretch from `a` to `b`: killing them hides it.
std::vector<DeadWires> dead_wires_over(const IAnodeFace& face, const Point& a, const Point& b);

} // namespace Korvex::Sim
