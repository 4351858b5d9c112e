/*
 * Builds the point clouds stored for one blob. A live blob gets its sampled points, a flat view of
 * them for each plane, its corners and a one-row table of scalars; a dead blob gets just the
 * corners and the scalars. The live path samples first, then checks that there are points and that
 * neither points nor corners drifted out of range, and derives the other clouds after that. The
 * sampled points are handed over last, because the views, the mean and the count all read them.
 */
#include "sampling/BlobClouds.h"

#include "sampling/Columns.h"
#include "sampling/Corners.h"
#include "sampling/Limits.h"

#include "KorvexClus/BlobSampler.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <span>

namespace Korvex::Clus {

using PointCloud::Facade::Cluster;
using PointCloud::Facade::Grouping;
using PointCloud::Facade::TPCParams;
using PointCloud::Tree::named_pointclouds_t;

namespace {

/// How a blob was sampled: the wire steps and the planes with the most and the fewest wires.
struct WireSteps {
    // These defaults reach the output for dead blobs, whose scalar row then holds -1 in all four
    // columns.
    int max_interval = -1;
    int min_interval = -1;
    int max_type = -1;
    int min_type = -1;
};

// Reads the first element of each auxiliary array, so one value stands for the whole blob. A
// missing array and an empty one raise the same error, since an empty one has no front element to
// read.
WireSteps read_wire_steps(const Dataset& aux)
{
    const auto first = [&](std::string_view name) {
        const Array* array = aux.get(name);
        if (!array || array->size_major() == 0)
            raise<ValueError>("the \"3d\" sampler gives no \"%s\": it needs a \"stepped\" strategy", name);
        return array->elements<int>().front();
    };
    return {first("max_wire_interval"), first("min_wire_interval"), first("max_wire_type"),
            first("min_wire_type")};
}

// Row i of the result is the same point as row i of the 3D cloud: "x" is taken over from there,
// and "y" is the pitch that the plane's view gives for the full 3D position.
Dataset make2dds(const Dataset& ds3d, const PointCloud::Facade::WireView& view)
{
    static const auto names = share_names({"x", "y"});
    const auto x = ds3d.elements<double>("x");
    const auto y = ds3d.elements<double>("y");
    const auto z = ds3d.elements<double>("z");
    return cloud_of(names, ds3d.at("x"), column<double>(row_numbers(x.size()), [&](std::size_t row) {
                        return view.pitch_of({x[row], y[row], z[row]});
                    }));
}

// The plain mean of each coordinate, with no weighting by charge. Without the check for emptiness
// the division would be 0/0 and the center NaN.
Point calc_blob_center(const Dataset& ds)
{
    const auto mean = [&](std::string_view name) {
        const auto values = ds.elements<double>(name);
        if (values.empty()) raise<ValueError>("empty point cloud");
        // The start value must be 0.0, because std::accumulate sums in its type: with an int 0,
        // the values 0.5 and 0.5 would add up to 0.
        return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    };
    return {mean("x"), mean("y"), mean("z")};
}

/// The blob's corners where its slice begins, then again where it ends.
std::vector<Point> drifted_corners(const IBlob& iblob, const TPCParams& tp)
{
    const ISlice& slice = *iblob.slice();
    const std::vector<Point> corners = corner_points(iblob);
    std::vector<Point> drifted;
    drifted.reserve(2 * corners.size());
    // Four corners give eight rows: 0 to 3 at the start time, 4 to 7 at the end time. Rows i and i
    // + 4 differ in x alone, since the drift replaces the x of the wire plane and keeps y and z.
    for (const double time : {slice.start(), slice.start() + slice.span()}) {
        const double x = PointCloud::Facade::time2drift(iblob.face(), tp.time_offset, tp.drift_speed, time);
        for (const Point& corner : corners)
            drifted.emplace_back(x, corner.y(), corner.z());
    }
    return drifted;
}

Dataset make_corner_dataset(const std::vector<Point>& corners)
{
    static const auto names = share_names({"x", "y", "z"});
    return cloud_of(names, column<double>(corners, &Point::x), column<double>(corners, &Point::y),
                    column<double>(corners, &Point::z));
}

// The names and the values below are matched by position, so a column must be added or moved in
// both lists at once.
Dataset make_scaler_dataset(const IBlob& iblob, const Point& center, int npoints, double tick,
                            const WireSteps& steps)
{
    static const auto names = share_names(
        {"charge", "center_x", "center_y", "center_z", "npoints", "slice_index_min", "slice_index_max",
         "u_wire_index_min", "u_wire_index_max", "v_wire_index_min", "v_wire_index_max", "w_wire_index_min",
         "w_wire_index_max", "max_wire_interval", "min_wire_interval", "max_wire_type", "min_wire_type"});
    const auto one_row = [](auto... values) { return cloud_of(names, Array{values}...); };

    const ISlice& slice = *iblob.slice();
    // The binding needs a name for each strip, so the two ahead of the wire planes are named
    // although just u, v and w are written.
    const auto& [y_limits, z_limits, u, v, w] = iblob.shape().strips();
    // With a tick of 500 ns, a slice that starts at 4000 ns and lasts 2000 ns gets the indices 8
    // and 12: the maximum is the tick where the slice ends, not the last one inside it.
    return one_row(double{iblob.value()}, center.x(), center.y(), center.z(), npoints,
                   slice_index(slice.start(), tick), slice_index(slice.start() + slice.span(), tick),
                   u.bounds.first, u.bounds.second, v.bounds.first, v.bounds.second, w.bounds.first,
                   w.bounds.second, steps.max_interval, steps.min_interval, steps.max_type, steps.min_type);
}

/// A blob's points are where its strategies put them, so say which these are.
void check_has_points(const IBlob& iblob, const Dataset& points, const IBlobSampler& sampler)
{
    if (points.size_major() > 0) return;
    // The setting is known to a BlobSampler alone. For another kind of sampler the cast gives null
    // and the message goes without it.
    const auto* const known = dynamic_cast<const BlobSampler*>(&sampler);
    raise<ValueError>("empty point cloud: the \"3d\" sampler gives blob %d of slice %d no point%s",
                      iblob.ident(), iblob.slice()->ident(),
                      known ? " with " + known->strategy_setting() : std::string());
}

/// A slice's time is read from the event, and the drift may take it to where no tree may hold a point. The
/// slice's ident is its row in the event file.
void check_drift(const IBlob& iblob, std::span<const double> xs, const char* whose)
{
    for (const double x : xs) {
        // A point at exactly the limit passes. A NaN fails this comparison and so raises as well.
        if (std::abs(x) <= max_position) continue;
        const ISlice& slice = *iblob.slice();
        raise<ValueError>(
            "\"live/slice/start\" row %d: %s ns lies at x = %s mm by the drift of %s, more than %g mm "
            "from the origin",
            slice.ident(), String::exact(slice.start()), String::exact(x), whose, max_position / units::mm);
    }
}

} // namespace

named_pointclouds_t live_blob_clouds(const IBlob::pointer& iblob, int blob_index, IBlobSampler& sampler,
                                     const Grouping& grouping)
{
    const TPCParams& tp = grouping.get_params();
    auto [points, aux] = sampler.sample_blob(iblob, blob_index);
    check_has_points(*iblob, points, sampler);
    std::vector<Point> corners = drifted_corners(*iblob, tp);
    std::vector<double> corner_xs;
    for (const Point& corner : corners)
        corner_xs.push_back(corner.x());
    // The corners drift by the grouping's parameters and the points by the sampler's own settings,
    // so one may be in range while the other is not. Each is checked, and the message names the
    // one at fault.
    check_drift(*iblob, corner_xs, "the geometry helper");
    check_drift(*iblob, points.elements<double>("x"), "the \"3d\" sampler");

    named_pointclouds_t clouds;
    for (const int plane : PointCloud::Facade::all_planes)
        clouds.emplace(Cluster::scope2ds[plane].pcname, make2dds(points, grouping.wire_views()[plane]));
    clouds.emplace("corner", make_corner_dataset(corners));

    const Point center = calc_blob_center(points);
    const int npoints = static_cast<int>(points.size_major());
    clouds.emplace("scalar", make_scaler_dataset(*iblob, center, npoints, tp.tick, read_wire_steps(aux)));
    // This must come after the views, the center and the count, since the move takes the arrays
    // out of the local dataset.
    clouds.emplace("3d", std::move(points));
    return clouds;
}

// The scalar row has 0 points and wire steps of -1. The corners are not drifted, so they come once
// and not twice as for a live blob.
named_pointclouds_t dead_blob_clouds(const IBlob& iblob, double tick)
{
    named_pointclouds_t clouds;
    clouds.emplace("scalar", make_scaler_dataset(iblob, {}, 0, tick, {}));
    clouds.emplace("corner", make_corner_dataset(corner_points(iblob)));
    return clouds;
}

int slice_index(double time, double tick)
{
    const double ticks = time / tick;
    // The negated form also catches NaN, as from 0/0, and infinity. Converting a value outside the
    // range of int would be undefined. Within it, 2600 ns at 500 ns a tick gives 5, and -600 ns
    // gives -1.
    if (!(std::abs(ticks) < std::numeric_limits<int>::max()))
        raise<ValueError>("the slice time %g ns is too many ticks of %g ns", time, tick);
    return static_cast<int>(ticks);
}

} // namespace Korvex::Clus
