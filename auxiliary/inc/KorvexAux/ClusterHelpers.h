#pragma once

#include "KorvexIface/ICluster.h"

#include <string>

namespace Korvex::Aux {

/// One line for the log that counts a graph's vertices by kind and, when `detailed`, its edges too.
std::string dumps(const cluster_graph_t& graph, bool detailed = false);

} // namespace Korvex::Aux
