#pragma once

#include "KorvexSim/Imaging.h"

#include <cstdint>

namespace Korvex::Sim {

/// One interaction among cosmic rays, seen by a face with bunches of dead wires, and with ghosts.
///
/// The prongs of the vertex have the truth label 0 and the cosmic tracks 1 to `ncosmics`; higher labels are
/// stray dots of charge. The scene depends on the arguments alone, on every machine.
Scene random_scene(const IAnodeFace& face, std::uint32_t seed, int ident, int ncosmics);

} // namespace Korvex::Sim
