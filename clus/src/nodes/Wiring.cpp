#include "nodes/Wiring.h"

#include "KorvexUtil/NamedFactory.h"

#include <cctype>

namespace Korvex::Clus {

using PointCloud::Facade::Grouping;

namespace {

/// A directive's width is padding, which every tensor of a tree would carry in its path.
void check_widths(std::string_view pattern)
{
    constexpr std::size_t max_digits = 3;
    for (std::size_t at = pattern.find('%'); at < pattern.size(); at = pattern.find('%', at + 1)) {
        std::size_t ndigits = 0;
        while (++at < pattern.size() && pattern[at] != '%' &&
               !std::isalpha(static_cast<unsigned char>(pattern[at]))) {
            ndigits = std::isdigit(static_cast<unsigned char>(pattern[at])) ? ndigits + 1 : 0;
            if (ndigits > max_digits) raise<ValueError>("the datapath \"%s\" has too wide a field", pattern);
        }
    }
}

} // namespace

std::string event_datapath(const std::string& pattern, int ident)
{
    check_widths(pattern);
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
