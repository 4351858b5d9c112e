#pragma once

#include "steps/common/Gap.h"
#include "steps/neutrino/Prolongation.h"

namespace Korvex::PointCloud::Facade {

/// Why two clusters were found to share a vertex.
enum class MergeType {
    straight_track = 0, ///< a long straight candidate ends right on a vertex of the partner
    points_at = 1,      ///< the candidate's prolongation meets the partner
    close_and_short = 2,
    prolongations_meet = 3,
};

/// A candidate and a possible partner.
struct VertexPair {
    const Cluster& candidate;
    const Cluster& partner;
    const Prolongation& candidate_prolonged;
    const Prolongation& partner_prolonged;
    Gap gap;                ///< from the candidate to the partner
    const Cluster* touched; ///< the cluster nearest to the candidate, if it is within `touching_distance`

    static constexpr double touching_distance = 12 * mm;
};

/// Whether the two come from one vertex, and if so how that shows.
std::optional<MergeType> common_vertex(const VertexPair& pair);

} // namespace Korvex::PointCloud::Facade
