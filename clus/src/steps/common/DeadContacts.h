#pragma once

#include "KorvexClus/Facade_Grouping.h"

#include <vector>

namespace Korvex::PointCloud::Facade {

/// A live cluster at a dead region, with the first of its blobs that touches it.
struct Contact {
    const Cluster* cluster;
    const Blob* blob;
};

/// The contacts of each dead cluster that has any, in the order in which they were first found: the live
/// clusters longest first, and for each the dead clusters in their sorted order. A contact's blob is the
/// first that `Cluster::is_connected` gives, though only the blobs that may touch are ever visited, so that
/// many dead regions cost in proportion to what touches them.
std::vector<std::vector<Contact>> find_contacts(const Grouping& live_grouping, const Grouping& dead_grouping,
                                                int offset);

} // namespace Korvex::PointCloud::Facade
