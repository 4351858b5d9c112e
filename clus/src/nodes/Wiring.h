#pragma once

#include "KorvexClus/Facade_Grouping.h"
#include "KorvexClus/IClusGeomHelper.h"
#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IBlobSampler.h"
#include "KorvexUtil/Logging.h"

#include <map>
#include <string>

/// What the nodes have in common.
namespace Korvex::Clus {

/// The datapath of one event. A pattern with a "%" is a printf-style format of the ident.
std::string event_datapath(const std::string& pattern, int ident);

/// `ValueError`, naming the key, for a datapath pattern that could not give the datapath of any event.
void check_datapath(const std::string& key, const std::string& pattern);

/// Looks up the samplers of the key "samplers" and files each under the name of its cloud.
void read_samplers(const Configuration& cfg, std::map<std::string, IBlobSampler::pointer>& samplers,
                   spdlog::logger& log);

/// The grouping of a live tree, told about the face that its event was seen on. An error in the parameters,
/// or their absence, names the helper that should give them.
PointCloud::Facade::Grouping& live_grouping_of(PointCloud::Tree::node_t& root,
                                               const IAnodePlane::pointer& anode, int face,
                                               const IClusGeomHelper& geomhelper,
                                               const std::string& geomhelper_tn);

} // namespace Korvex::Clus
