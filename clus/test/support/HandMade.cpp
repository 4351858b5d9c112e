/*
 * Builds a grouping from blobs written out by hand, as a tree of nodes that carry point clouds.
 * The constructor gives the root the clouds of active channels and dead wires; `add` then hangs
 * clusters under it and blobs under those. `clouds_of` first lets `completed` derive what a sketch
 * omits, then writes the arrays. `channel_cloud` has to agree with `wire_under` and `tick_at`, so
 * that a channel made for a point lies where that point is seen.
 */
#include "support/HandMade.h"

#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Korvex::Test {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Facade::all_planes;
using PointCloud::Tree::named_pointclouds_t;
using PointCloud::Tree::node_t;
using PointCloud::Tree::Points;

namespace {

// The wires of the shared anode.
constexpr std::array wire_start{-1008.0, -1008.0, 0.0};
// Wire n covers the pitches from its plane's start + 3n up to, but not including, start + 3(n +
// 1).
constexpr double wire_pitch = 3;

// `std::invoke` lets `value` be a lambda, a getter such as `&Point::x` or a data member such as
// `&DeadWire::wire`. `T` alone decides the array's element type, so it must be the one that
// readers ask for.
template <typename T, typename Row, typename Value>
Array column(const std::vector<Row>& rows, Value value)
{
    std::vector<T> values;
    for (const Row& row : rows)
        values.push_back(std::invoke(value, row));
    return Array(values);
}

// Filters its own copy, so the caller's rows stay whole for the next plane.
template <typename Row>
std::vector<Row> rows_of_plane(std::vector<Row> rows, int plane)
{
    std::erase_if(rows, [plane](const Row& row) { return row.plane != plane; });
    return rows;
}

// Distance across the wires, in which x plays no part: at angle 0 it is z, at 90 degrees -y.
double pitch_coordinate(const Point& point, int plane, const TPCParams& params)
{
    const double angle = std::array{params.angle_u, params.angle_v, params.angle_w}.at(plane);
    return std::cos(angle) * point.z() - std::sin(angle) * point.y();
}

Dataset position_cloud(const std::vector<Point>& points)
{
    return {{"x", column<double>(points, &Point::x)},
            {"y", column<double>(points, &Point::y)},
            {"z", column<double>(points, &Point::z)}};
}

Dataset channel_cloud(const std::vector<ActiveChannel>& channels, const HandMadeOptions& options)
{
    const TPCParams& params = options.params;
    // Inverse of `tick_at`. Both multiply by the sign, which undoes itself because it is 1 or -1.
    const auto drift = [&](const ActiveChannel& channel) {
        return (channel.tick * params.tick + params.time_offset) * params.drift_speed * options.drift_sign;
    };
    // The middle of the wire, so that `wire_under` gives the same wire back however the sum
    // rounds: wire 0 of plane 2 lies at 1.5.
    const auto pitch = [](const ActiveChannel& channel) {
        return wire_start.at(channel.plane) + (channel.wire + 0.5) * wire_pitch;
    };
    return {{"x", column<double>(channels, drift)},
            {"y", column<double>(channels, pitch)},
            {"charge", column<double>(channels, &ActiveChannel::charge)},
            {"charge_err", column<double>(channels, &ActiveChannel::charge_err)},
            {"cident", column<int>(channels, &ActiveChannel::wire)},
            {"wind", column<int>(channels, &ActiveChannel::wire)},
            {"slice_index", column<int>(channels, &ActiveChannel::tick)}};
}

named_pointclouds_t root_clouds(const HandMadeOptions& options)
{
    named_pointclouds_t clouds;
    for (const int plane : all_planes) {
        const std::string suffix = String::format("_f%dp%d", options.params.face, plane);
        // A plane without rows gets no cloud at all, not an empty one.
        if (const auto active = rows_of_plane(options.channels, plane); !active.empty())
            clouds["ctpc" + suffix] = channel_cloud(active, options);
        if (const auto dead = rows_of_plane(options.dead_wires, plane); !dead.empty()) {
            clouds["dead_winds" + suffix] = {{"xbeg", column<double>(dead, &DeadWire::xbeg)},
                                             {"xend", column<double>(dead, &DeadWire::xend)},
                                             {"wind", column<int>(dead, &DeadWire::wire)}};
        }
    }
    return clouds;
}

/// The blob with what it leaves out filled in.
BlobSketch completed(BlobSketch blob, const HandMadeOptions& options)
{
    if (blob.point_wires.empty()) {
        for (const Point& p : blob.points) {
            blob.point_wires.push_back(
                {wire_under(p, 0, options), wire_under(p, 1, options), wire_under(p, 2, options)});
        }
    }
    if (!blob.ticks) {
        const int span = options.params.nticks_live_slice;
        // A double, so that the division keeps its fraction and `floor` rounds down below zero as
        // well: with a span of 4, tick -3 gives the slice from -4 to 0, where integer division
        // would give 0 to 4.
        const double tick = blob.points.empty() ? 0 : tick_at(blob.points.front(), options);
        const int start = span * static_cast<int>(std::floor(tick / span));
        blob.ticks = {start, start + span};
    }
    if (!blob.wires) {
        std::array<IndexRange, 3> ranges{};
        // Without points the ranges stay empty at {0, 0}, as `minmax` must not see an empty list.
        // The added 1 makes a range half-open: wires 7 to 9 give {7, 10}.
        for (int plane = 0; plane < 3 && !blob.point_wires.empty(); ++plane) {
            const auto [low, high] = std::ranges::minmax(blob.point_wires, {},
                                                         [plane](const auto& wires) { return wires[plane]; });
            ranges[plane] = {low[plane], high[plane] + 1};
        }
        blob.wires = ranges;
    }
    return blob;
}

// Needs a blob from `completed`, since it reads `ticks` and `wires` unchecked.
Dataset scalar_cloud(const BlobSketch& blob)
{
    Point sum;
    for (const Point& point : blob.points)
        sum = sum + point;
    const int npoints = static_cast<int>(blob.points.size());
    const auto& [u, v, w] = *blob.wires;
    return {{"charge", Array{blob.charge}},
            {"center_x", Array{sum.x() / std::max(npoints, 1)}},
            {"center_y", Array{sum.y() / std::max(npoints, 1)}},
            {"center_z", Array{sum.z() / std::max(npoints, 1)}},
            {"npoints", Array{npoints}},
            {"slice_index_min", Array{blob.ticks->first}},
            {"slice_index_max", Array{blob.ticks->second}},
            {"u_wire_index_min", Array{u.first}},
            {"u_wire_index_max", Array{u.second}},
            {"v_wire_index_min", Array{v.first}},
            {"v_wire_index_max", Array{v.second}},
            {"w_wire_index_min", Array{w.first}},
            {"w_wire_index_max", Array{w.second}},
            {"max_wire_interval", Array{blob.max_wire_interval}},
            {"min_wire_interval", Array{blob.min_wire_interval}},
            {"max_wire_type", Array{blob.max_wire_type}},
            {"min_wire_type", Array{blob.min_wire_type}}};
}

} // namespace

// The root is built from `m_options`, not from the moved-from argument, which works because
// `m_options` is declared first.
HandMade::HandMade(HandMadeOptions options)
    : m_options(std::move(options)), m_root(std::make_unique<node_t>(Points(root_clouds(m_options))))
{
    grouping().set_params(m_options.params);
    if (m_options.with_anode) grouping().set_anode(anode(m_options.params.face, m_options.drift_sign));
}

Cluster& HandMade::add(const std::vector<BlobSketch>& blobs)
{
    Cluster& cluster = grouping().make_child();
    for (const BlobSketch& blob : blobs)
        add(cluster, blob);
    return cluster;
}

Blob& HandMade::add(Cluster& cluster, const BlobSketch& blob)
{
    // A blob prints its corners when its facade is made, so this has to be in place before the
    // next line asks for one.
    const Capture corner_lines;
    return *cluster.node()->insert(std::make_unique<node_t>(Points(clouds_of(blob))))->value.facade<Blob>();
}

named_pointclouds_t HandMade::clouds_of(const BlobSketch& given) const
{
    const BlobSketch blob = completed(given, m_options);
    named_pointclouds_t clouds{{"scalar", scalar_cloud(blob)}, {"corner", position_cloud(blob.corners)}};
    if (blob.points.empty()) return clouds;

    Dataset& points = clouds["3d"] = position_cloud(blob.points);
    for (const int plane : all_planes) {
        points.add(std::array{"uwire_index", "vwire_index", "wwire_index"}[plane],
                   column<int>(blob.point_wires, [plane](const auto& wires) { return wires[plane]; }));
        const auto pitch = [&](const Point& p) { return pitch_coordinate(p, plane, m_options.params); };
        clouds[String::format("2dp%d", plane)] = {{"x", points.at("x")},
                                                  {"y", column<double>(blob.points, pitch)}};
    }
    return clouds;
}

// Wires count from the plane's start and come out negative before it. With `angle_w` at 0, z =
// 3000 lies under w wire 1000.
int wire_under(const Point& point, int plane, const HandMadeOptions& options)
{
    const double pitch = pitch_coordinate(point, plane, options.params);
    const double wire = std::floor((pitch - wire_start.at(plane)) / wire_pitch);
    // A point without a place, which some tests give on purpose, lies under the first wire.
    return std::isfinite(wire) ? static_cast<int>(wire) : 0;
}

int tick_at(const Point& point, const HandMadeOptions& options)
{
    const TPCParams& params = options.params;
    const double time = options.drift_sign * point.x() / params.drift_speed - params.time_offset;
    // Rounds to the nearest tick, so a position computed from a tick gives that tick back despite
    // small floating-point errors.
    return static_cast<int>(std::lround(time / params.tick));
}

std::vector<ActiveChannel> channels_seeing(const std::vector<Point>& points, const HandMadeOptions& options)
{
    std::vector<ActiveChannel> channels;
    for (const Point& point : points) {
        for (const int plane : all_planes)
            channels.push_back({plane, wire_under(point, plane, options), tick_at(point, options)});
    }
    return channels;
}

std::vector<Point> points_along(const Point& from, const Point& to, double step)
{
    // Rounding up keeps the spacing within `step`, which must be above 0: a length of 10 with a
    // step of 3 gives 4 steps of 2.5, so 5 points. Equal ends give 0 steps, and the loop that
    // divides by `nsteps` does not run.
    const int nsteps = static_cast<int>(std::ceil(distance(from, to) / step));
    std::vector<Point> points{from};
    for (int taken = 1; taken <= nsteps; ++taken)
        points.push_back(from + (to - from) * taken / nsteps);
    return points;
}

std::vector<BlobSketch> blob_per_point(const std::vector<Point>& points)
{
    std::vector<BlobSketch> blobs;
    for (const Point& point : points)
        blobs.push_back({.points = {point}});
    return blobs;
}

} // namespace Korvex::Test
