/*
 * Adds to a grouping's root node the clouds that describe the wires of one face, from the slices
 * in a cluster graph. One function writes a row for every wire of each active channel in each
 * slice; the other merges the dead slices of a wire into a single x range. Both sort their data by
 * plane, skip a plane that has none, and name each cloud by its face and plane. Positions and
 * ticks follow from the grouping's parameters.
 */
#include "sampling/RootClouds.h"

#include "sampling/BlobClouds.h"
#include "sampling/Columns.h"

namespace Korvex::Clus {

using PointCloud::Facade::dead_winds_t;
using PointCloud::Facade::Grouping;
using PointCloud::Facade::TPCParams;

namespace {

/// Imaging marks a dead channel by a huge uncertainty. At exactly this value it is both dead and active.
constexpr double dead_threshold = 1e10;

// The filter comes first so that a slice is asked only of slice nodes.
auto slices_of(const cluster_graph_t& graph)
{
    return graph.vertices() |
           std::views::filter([](const cluster_node_t& node) { return node.code() == 's'; }) |
           std::views::transform(&cluster_node_t::slice);
}

double drift_of(double time, const IAnodeFace::pointer& face, const TPCParams& tp)
{
    return PointCloud::Facade::time2drift(face, tp.time_offset, tp.drift_speed, time);
}

int plane_of(const IWire& wire)
{
    const int plane = wire.planeid().index();
    // The result indexes arrays with one element for each wire layer, so an index outside them
    // must stop here.
    if (plane < 0 || plane >= RayGrid::nwire_layers)
        raise<ValueError>("a wire of channel %d has the plane index %d", wire.channel(), plane);
    return plane;
}

void store(Grouping& grouping, const char* name_format, int face, int plane, Dataset cloud)
{
    // For example, face 0 and plane 2 turn the first format into "ctpc_f0p2".
    grouping.node()->value.local_pcs().emplace(String::format(name_format, face, plane), std::move(cloud));
}

/// One wire in one slice.
struct Hit {
    double x;
    float charge;
    float charge_err;
    int cident;
    int wind;
    int slice_index;
};

Dataset make_ctpc_dataset(const std::vector<Hit>& hits, double pitch, double center)
{
    // The half shifts y to the middle of the wire's pitch interval: wire 10 with a pitch of 3 and
    // a center of -150 lies at 10.5 * 3 - 150 = -118.5.
    return {{"x", column<double>(hits, &Hit::x)},
            {"y", column<double>(hits, [&](const Hit& hit) { return (hit.wind + 0.5) * pitch + center; })},
            {"charge", column<double>(hits, &Hit::charge)},
            {"charge_err", column<double>(hits, &Hit::charge_err)},
            {"cident", column<int>(hits, &Hit::cident)},
            {"wind", column<int>(hits, &Hit::wind)},
            {"slice_index", column<int>(hits, &Hit::slice_index)}};
}

void extend_dead_range(dead_winds_t& dead_winds, int wind, double xbeg, double xend)
{
    // A new wire gets the range as given; a known one keeps its own, which then grows in place. A
    // range of 10 to 12 followed by 20 to 22 becomes 10 to 22, so the gap between them counts as
    // dead too.
    auto& [low, high] = dead_winds.try_emplace(wind, xbeg, xend).first->second;
    low = std::min(xbeg, low);
    high = std::max(xend, high);
}

Dataset make_dead_winds_dataset(const dead_winds_t& dead_winds)
{
    // All three columns walk the same map, which keeps their rows in step.
    const auto ranges = dead_winds | std::views::values;
    return {{"xbeg", column<double>(ranges | std::views::keys)},
            {"xend", column<double>(ranges | std::views::values)},
            {"wind", column<int>(dead_winds | std::views::keys)}};
}

} // namespace

void add_ctpc(Grouping& grouping, const cluster_graph_t& graph, const IAnodeFace::pointer& face)
{
    const TPCParams& tp = grouping.get_params();
    std::array<std::vector<Hit>, RayGrid::nwire_layers> hits;
    for (const ISlice::pointer& slice : slices_of(graph)) {
        const double x = drift_of(slice->start(), face, tp);
        const int index = slice_index(slice->start(), tp.tick);
        for (const auto& [channel, charge, uncertainty] : slice->activity()) {
            if (uncertainty > dead_threshold) continue;
            // A channel may have several wires, even in different planes. Each gets a hit with the
            // channel's full charge, in the plane of the wire.
            for (const IWire::pointer& wire : channel->wires())
                hits[plane_of(*wire)].push_back(
                    {x, charge, uncertainty, channel->ident(), wire->index(), index});
        }
    }

    const auto& pitches = grouping.pitch_mags().at(face->ident());
    const auto& centers = grouping.proj_centers().at(face->ident());
    for (int plane = 0; plane < std::ssize(hits); ++plane) {
        if (hits[plane].empty()) continue;
        store(grouping, "ctpc_f%dp%d", face->ident(), plane,
              make_ctpc_dataset(hits[plane], pitches.at(plane), centers.at(plane)));
    }
}

void add_dead_winds(Grouping& grouping, const cluster_graph_t& graph, const IAnodeFace::pointer& face)
{
    constexpr double margin = 0.1 * units::cm;
    const TPCParams& tp = grouping.get_params();
    std::array<dead_winds_t*, RayGrid::nwire_layers> dead_winds{};
    // These point at the grouping's own maps, so the loop below updates the grouping itself, and
    // ranges that it held before are widened and stored along with the new ones.
    for (int plane = 0; plane < std::ssize(dead_winds); ++plane)
        dead_winds[plane] = &grouping.get_dead_winds(face->ident(), plane);

    for (const ISlice::pointer& slice : slices_of(graph)) {
        // The drift may run toward smaller x as time goes on, so the two ends are put in order
        // first.
        const auto [xbeg, xend] = std::minmax(
            {drift_of(slice->start(), face, tp), drift_of(slice->start() + slice->span(), face, tp)});
        for (const Measurement& measurement : slice->activity()) {
            if (measurement.uncertainty < dead_threshold) continue;
            // The margin is 1 mm at each end: a slice from x = 100 to 103.2 mm marks 99 to 104.2
            // mm as dead.
            for (const IWire::pointer& wire : measurement.channel->wires())
                extend_dead_range(*dead_winds[plane_of(*wire)], wire->index(), xbeg - margin, xend + margin);
        }
    }

    for (int plane = 0; plane < std::ssize(dead_winds); ++plane) {
        if (dead_winds[plane]->empty()) continue;
        store(grouping, "dead_winds_f%dp%d", face->ident(), plane,
              make_dead_winds_dataset(*dead_winds[plane]));
    }
}

} // namespace Korvex::Clus
