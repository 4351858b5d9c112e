#include "support/Components.h"

#include "KorvexUtil/PluginManager.h"

namespace Korvex::Test {

Configuration with(Configuration cfg, const Configuration& changes)
{
    for (const std::string& key : changes.getMemberNames())
        cfg[key] = changes[key];
    return cfg;
}

std::string make_component(const std::string& type, const Configuration& cfg)
{
    // Instances live as long as the program, so a name can be used only once.
    static int made = 0;
    const std::string tn = String::format("%s:test%d", type, ++made);
    PluginManager::instance().add("KorvexClus");
    Factory::lookup_tn<IConfigurable>(tn, true)->configure(cfg);
    return tn;
}

} // namespace Korvex::Test
