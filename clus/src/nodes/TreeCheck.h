#pragma once

#include "KorvexUtil/PointTree.h"

namespace Korvex::Clus {

/// Raises `ValueError` unless the steps can safely run on a tree, which may have come from any file.
///
/// They count on three levels with points on the last only, on views of the same points, and on positions and
/// indices of a size that a detector could have. An array that is missing or of the wrong width is left to
/// whoever needs it. A blob without its "scalar" or "corner" cloud gives the out-of-range error of its
/// facade. `path` names the tree in errors.
void check_event_tree(const PointCloud::Tree::node_t& root, const std::string& path);

} // namespace Korvex::Clus
