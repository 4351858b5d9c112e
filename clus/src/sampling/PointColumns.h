#pragma once

#include "KorvexIface/IBlob.h"
#include "sampling/Columns.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

/// The arrays that the cloud of a blob's sample points can have.
namespace Korvex::Clus {

/// The points that one strategy chose for one blob, with all that is known about them.
struct Samples {
    const IBlob& blob;
    std::size_t blob_index;
    std::size_t strategy;
    std::vector<Point> points{};
    std::vector<float> times{};

    /// For each plane that has a column, the wire nearest to each point. It may lie beyond the plane's ends.
    std::array<std::vector<int>, RayGrid::nwire_layers> wires{};
};

struct PointColumn {
    static constexpr int no_plane = -1;

    std::string name;
    std::function<Array(const Samples&)> make;
    int plane = no_plane; ///< the wire plane that it describes
};

/// Position and time.
std::vector<PointColumn> basic_columns();

/// Those about the blob, then those about each wire plane, in the order in which a cloud holds them.
std::vector<PointColumn> optional_columns();

} // namespace Korvex::Clus
