#pragma once

#include "KorvexClus/Facade_Grouping.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Korvex::Test {

using PointCloud::Facade::Blob;
using PointCloud::Facade::Cluster;
using PointCloud::Facade::Grouping;
using PointCloud::Facade::TPCParams;

/// A half-open range of wires or ticks.
using IndexRange = std::pair<int, int>;

/// A blob given by its points. What is left out follows from where they lie on the face of
/// `KorvexTest/Anodes.h`. Without points it is a dead blob, which has only "scalar" and "corner" clouds.
struct BlobSketch {
    std::vector<Point> points{};
    double charge = 1;
    std::optional<IndexRange> ticks{};                ///< by default the live slice of the first point
    std::optional<std::array<IndexRange, 3>> wires{}; ///< by default just enough for the points
    std::vector<std::array<int, 3>> point_wires{};    ///< u, v, w of each point; by default those under it
    int max_wire_interval = 1;
    int min_wire_interval = 1;
    int max_wire_type = 0;
    int min_wire_type = 1;
    std::vector<Point> corners{};
};

/// One row of a plane's "ctpc" cloud.
struct ActiveChannel {
    int plane;
    int wire;
    int tick;
    double charge = 1;
    double charge_err = 0;
};

/// One row of a plane's "dead_winds" cloud.
struct DeadWire {
    int plane;
    int wire;
    double xbeg = -1e6;
    double xend = 1e6;
};

struct HandMadeOptions {
    std::vector<ActiveChannel> channels{};
    std::vector<DeadWire> dead_wires{};
    bool with_anode = true;
    int drift_sign = 1;
    TPCParams params{}; ///< they also choose the face's number
};

/// An event of explicit blobs, for tests that need to know every point.
///
///     HandMade event;
///     Cluster& dots = event.add({{.points = {a, b}, .charge = 5}, {.points = {c}}});
///     Cluster& track = event.add(blob_per_point(points_along(a, b, 3 * mm)));
///     HandMade blind({.dead_wires = {{.plane = 2, .wire = 100}}});
class HandMade {
public:
    explicit HandMade(HandMadeOptions options = {});

    Grouping& grouping() const { return *m_root->value.facade<Grouping>(); }

    /// Appends a cluster, or a blob to a cluster.
    Cluster& add(const std::vector<BlobSketch>& blobs);
    Blob& add(Cluster& cluster, const BlobSketch& blob);

    /// The clouds that `add` gives a blob's node, for a test that wants to damage them.
    PointCloud::Tree::named_pointclouds_t clouds_of(const BlobSketch& blob) const;

private:
    HandMadeOptions m_options;
    std::unique_ptr<PointCloud::Tree::node_t> m_root;
};

/// Where the detector of `options` sees a point, worked out without the facades.
int wire_under(const Point& point, int plane, const HandMadeOptions& options = {});
int tick_at(const Point& point, const HandMadeOptions& options = {});

/// The channels of all three planes that would see charge at the points.
std::vector<ActiveChannel> channels_seeing(const std::vector<Point>& points,
                                           const HandMadeOptions& options = {});

/// Evenly spaced points, both ends included, at most `step` apart.
std::vector<Point> points_along(const Point& from, const Point& to, double step);

std::vector<BlobSketch> blob_per_point(const std::vector<Point>& points);

} // namespace Korvex::Test
