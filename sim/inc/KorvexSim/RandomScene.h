#pragma once

#include "KorvexSim/Imaging.h"

#include <cstdint>

namespace Korvex::Sim {

/// One interaction among cosmic rays and blips, seen by a face with bunches of dead wires, and with ghosts.
///
/// The prongs of the vertex have the truth label 0 and the cosmic tracks 1 to `ncosmics`; the labels up to
/// 2 `ncosmics` are stray dots of charge, and those above are the blips: deposits of radioactive decays, 1 to
/// 5 mm long, at random places. The scene depends on the arguments alone, on every machine.
Scene random_scene(const IAnodeFace& face, std::uint32_t seed, int ident, int ncosmics, int nblips = 0);

} // namespace Korvex::Sim
