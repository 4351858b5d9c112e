#pragma once

#include "KorvexClus/Directions.h"
#include "KorvexIface/IAnodeFace.h"
#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/PointTree.h"

#include <string>

/// Facades present a point-cloud tree as an event (`Grouping`) of clusters (`Cluster`) of blobs (`Blob`).
///
/// Their queries fill caches although they are const, so no facade may be used from two threads at once.
namespace Korvex::PointCloud::Facade {

class Blob;
class Cluster;
class Grouping;

using Tree::node_t;
using points_t = Tree::Points;
using kd_results_t = NFKDVec::results_type;

/// The distance that a search answers with when it finds nothing.
inline constexpr double invalid_dist = 1e9 * mm;

/// The detector parameters of one anode face.
struct TPCParams {
    int face = 0;
    double pitch_u = 3 * mm;
    double pitch_v = 3 * mm;
    double pitch_w = 3 * mm;
    double angle_u = 1.0472;
    double angle_v = -1.0472;
    double angle_w = 0;
    double drift_speed = 0.001101 * mm / units::ns;
    double tick = 500 * units::ns;
    double tick_drift = 0.5505 * mm; ///< the drift of one tick; not derived from the two above
    double time_offset = -1600000 * units::ns;
    int nticks_live_slice = 4;

    // The fiducial volume, and a margin at each of its faces.
    double FV_xmin = 10 * mm;
    double FV_xmax = 2550 * mm;
    double FV_ymin = -995 * mm;
    double FV_ymax = 1015 * mm;
    double FV_zmin = 150 * mm;
    double FV_zmax = 10220 * mm;
    double FV_xmin_margin = 20 * mm;
    double FV_xmax_margin = 20 * mm;
    double FV_ymin_margin = 25 * mm;
    double FV_ymax_margin = 25 * mm;
    double FV_zmin_margin = 30 * mm;
    double FV_zmax_margin = 30 * mm;

    /// The drift of one live time slice.
    double time_slice_width() const { return nticks_live_slice * tick_drift; }
};

/// The parameters with those that `cfg` names replaced. A value of the wrong type or one that is not finite
/// is a `ValueError` that names its key.
TPCParams params_from(const Configuration& cfg, TPCParams tp);

/// `ValueError` for parameters that no event could be clustered with.
void check_params(const TPCParams& tp);

/// The x position of charge that reaches a face at `time`.
double time2drift(const IAnodeFace::pointer& anodeface, double time_offset, double drift_speed, double time);

/// The inverse of `time2drift`.
double drift2time(const IAnodeFace::pointer& anodeface, double time_offset, double drift_speed, double drift);

/// The wire under a point, for a plane whose wire 0 begins at the pitch coordinate `center`.
int point2wind(const geo_point_t& point, double angle, double pitch, double center);

/// Writes the blobs, the points and the point-graph edges of all clusters as three float arrays.
void graph2json(const Grouping& grouping, const std::string& filename);

} // namespace Korvex::PointCloud::Facade
