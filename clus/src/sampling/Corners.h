#pragma once

#include "KorvexIface/IBlob.h"

#include <vector>

namespace Korvex::Clus {

/// Where two rays of the blob's face meet.
inline Point crossing_point(const IBlob& blob, const RayGrid::crossing_t& crossing)
{
    return blob.face()->raygrid().ray_crossing(crossing.first, crossing.second);
}

/// The blob's corners in the plane of the wires, in the order of its shape.
inline std::vector<Point> corner_points(const IBlob& blob)
{
    std::vector<Point> points;
    points.reserve(blob.shape().corners().size());
    for (const RayGrid::crossing_t& corner : blob.shape().corners())
        points.push_back(crossing_point(blob, corner));
    return points;
}

} // namespace Korvex::Clus
