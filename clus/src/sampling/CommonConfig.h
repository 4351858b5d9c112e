#pragma once

#include "KorvexClus/BlobSampler.h"
#include "KorvexUtil/Binning.h"
#include "KorvexUtil/BoundedRegex.h"
#include "KorvexUtil/Units.h"

#include <string>
#include <vector>

namespace Korvex::Clus {

/// The settings that a strategy inherits from its sampler and may override.
struct BlobSampler::CommonConfig {
    double time_offset = 0;
    double drift_speed = 0.0016 * units::mm / units::ns;
    std::string prefix;                 ///< put before the name of every array
    Binning tbinning{1, 0, 1};          ///< its lower edges are the sampling times, as fractions of the slice
    std::vector<std::string> extra;     ///< patterns that switch on optional arrays
    std::vector<BoundedRegex> extra_re; ///< the same, compiled

    /// Whether a pattern matches the whole name. Slow: ask once, not for every blob. A pattern whose match
    /// would cost too much is a `ValueError`.
    bool is_extra(const std::string& suffix) const;
};

/// Absent keys take their values from `def`, except "extra", which is then empty.
BlobSampler::CommonConfig cfg2cpp(const Configuration& cfg, const BlobSampler::CommonConfig& def = {});
Configuration cpp2cfg(const BlobSampler::CommonConfig& cc);

} // namespace Korvex::Clus
