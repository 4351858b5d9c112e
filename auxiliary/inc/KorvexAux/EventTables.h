#pragma once

#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IBlobSet.h"
#include "KorvexIface/ICluster.h"

#include <array>
#include <vector>

/// An imaged event as plain columns, named as in an event file, and the imaging objects that they stand for.
namespace Korvex::Aux {

/// The live or the dead half of an event. The ident of a slice or a blob is its row.
struct ImageTables {
    struct Slices {
        std::vector<double> start;
        std::vector<double> span;
    } slice;

    struct Measurements {
        std::vector<int> slice;
        std::vector<int> channel;
        std::vector<float> value;
        std::vector<float> uncertainty;
    } activity;

    struct Blobs {
        std::vector<int> slice;
        std::vector<int> face;
        std::vector<float> charge;
        std::vector<RayGrid::wire_ranges_t> bounds;
        std::vector<int> truth; ///< labels of a simulation, which clustering never sees
    } blob;

    std::vector<std::pair<int, int>> links; ///< blobs that touch
};

struct EventTables {
    int ident = 0;
    ImageTables live;
    ImageTables dead;
};

/// A cluster holds all slices, then all blobs, each in row order, and has the links as its edges.
///
/// All three check the half that they convert against the anode; a `ValueError` names the member and the row.
ICluster::pointer live_cluster(const EventTables& event, const IAnodePlane& anode);
ICluster::pointer dead_cluster(const EventTables& event, const IAnodePlane& anode);
IBlobSet::pointer live_blobs(const EventTables& event, const IAnodePlane& anode);

} // namespace Korvex::Aux
