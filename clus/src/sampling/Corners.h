#pragma once

#include "KorvexIface/IBlob.h"

#include <vector>

namespace Korvex::Clus {

/// The blob's corners in the plane of the wires, in the order of its shape.
inline std::vector<Point> corner_points(const IBlob& blob)
{
    const RayGrid::Coordinates& raygrid = blob.face()->raygrid();
    std::vector<Point> points;
    points.reserve(blob.shape().corners().size());
    for (const auto& [a, b] : blob.shape().corners())
        points.push_back(raygrid.ray_crossing(a, b));
    return points;
}

} // namespace Korvex::Clus
