#include "nodes/Wiring.h"

#include "KorvexUtil/NamedFactory.h"

namespace Korvex::Clus {

using PointCloud::Facade::Grouping;

std::string event_datapath(const std::string& pattern, int ident)
{
    return pattern.find('%') == std::string::npos ? pattern : String::format(pattern, ident);
}

void read_samplers(const Configuration& cfg, std::map<std::string, IBlobSampler::pointer>& samplers,
                   spdlog::logger& log)
{
    const Configuration& entries = cfg["samplers"];
    if (entries.isNull())
        raise<ValueError>("add at least one entry to the \"samplers\" configuration parameter");

    for (const std::string& name : entries.getMemberNames()) {
        const std::string tn = entries[name].asString();
        if (tn.empty()) raise<ValueError>("empty type/name for sampler \"%s\"", name);
        log.debug("point cloud \"{}\" will be made by sampler \"{}\"", name, tn);
        samplers.insert_or_assign(name, Factory::lookup_tn<IBlobSampler>(tn));
    }
}

Grouping& live_grouping_of(PointCloud::Tree::node_t& root, const IAnodePlane::pointer& anode, int face,
                           const IClusGeomHelper& geomhelper)
{
    Grouping& grouping = *root.value.facade<Grouping>();
    grouping.set_anode(anode);
    grouping.set_params(geomhelper.get_params(anode->ident(), face));
    return grouping;
}

} // namespace Korvex::Clus
