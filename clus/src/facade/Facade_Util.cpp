/*
 * Converts between time and drift position on an anode face, and from a point to the number of the
 * wire nearest to it.
 */
#include "KorvexClus/Facade_Util.h"

#include "facade/Rounding.h"

namespace Korvex::PointCloud::Facade {

namespace {

double plane_x(const IWirePlane& plane)
{
    // The first wire stands for the whole plane; at() throws if there are none.
    return plane.wires().at(0)->ray().first.x();
}

/// Drift is measured from the collection plane, along its first axis.
struct DriftAxis {
    explicit DriftAxis(const IAnodeFace& face)
    {
        const IWirePlane& collection = *face.planes().at(2);
        xsign = collection.pimpos().axis(0).x();
        xorig = plane_x(collection);
    }

    double xsign;
    double xorig;
};

} // namespace

double time2drift(const IAnodeFace::pointer& anodeface, double time_offset, double drift_speed, double time)
{
    const DriftAxis axis(*anodeface);
    return (time + time_offset) * drift_speed * axis.xsign + axis.xorig;
}

double drift2time(const IAnodeFace::pointer& anodeface, double time_offset, double drift_speed, double drift)
{
    const DriftAxis axis(*anodeface);
    // Undoes time2drift step by step: with offset 5, speed 2, sign -1 and origin 10, time 15 gives
    // -30, and -30 gives 15 again.
    return (drift - axis.xorig) / (axis.xsign * drift_speed) - time_offset;
}

int point2wind(const geo_point_t& point, double angle, double pitch, double center)
{
    return rounded((WireView(angle).pitch_of(point) - center) / pitch - 0.5);
}

} // namespace Korvex::PointCloud::Facade
