#pragma once

#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/RayGrid.h"

#include <array>
#include <vector>

/// The numbers that describe an anode of evenly spaced wires.
namespace Korvex::Detector {

struct Interval {
    double low, high;
};

struct PlaneLayout {
    double angle; ///< the wires run along (0, cos, sin)
    double pitch;
    double start; ///< the pitch coordinate of ray 0
    int wires;
    int first_channel;
};

struct FaceLayout {
    int number;
    double x;
    int drift_sign;
    Interval y, z;
    std::array<PlaneLayout, RayGrid::nwire_layers> planes;
};

struct AnodeLayout {
    int ident;
    std::vector<FaceLayout> faces;
};

/// Reads and checks a configuration. Whatever is missing, mistyped or absurd is a `ValueError` naming its
/// key.
AnodeLayout read_layout(const Configuration& cfg);

} // namespace Korvex::Detector
