#pragma once

#include "sampling/Sampler.h"

namespace Korvex::Clus {

/// The strategy that the beginning of the configuration's "name" picks, with its own keys yet to be read.
std::unique_ptr<BlobSampler::Sampler> make_strategy(const Configuration& cfg, std::size_t ident);

} // namespace Korvex::Clus
