#pragma once

#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IConfigurable.h"
#include "KorvexUtil/NamedFactory.h"
#include "KorvexUtil/PluginManager.h"

#include <json/reader.h>

#include <sstream>

/// The anode that the tests of all libraries share: one face at x = 0, with wires 3 mm apart at +60, -60 and
/// 0 degrees.
namespace Korvex::Test {

inline Configuration anode_config(int face = 0, int drift_sign = 1)
{
    Configuration cfg;
    std::istringstream(R"({"ident": 0, "faces": [{"x": 0, "y": [-1163, 1163], "z": [0, 10368], "planes": [
        {"angle": 1.0472, "pitch": 3, "start": -1008, "wires": 2400, "first_channel": 0},
        {"angle": -1.0472, "pitch": 3, "start": -1008, "wires": 2400, "first_channel": 2400},
        {"angle": 0, "pitch": 3, "start": 0, "wires": 3456, "first_channel": 4800}]}]})") >>
        cfg;
    cfg["faces"][0]["face"] = face;
    cfg["faces"][0]["drift_sign"] = drift_sign;
    return cfg;
}

/// Makes the `UniformAnode` of a "type:name" string, or takes the one there is, and configures it.
inline IAnodePlane::pointer configure_anode(const std::string& tn, const Configuration& cfg)
{
    PluginManager::instance().add("KorvexDetector");
    Factory::lookup_tn<IConfigurable>(tn, true)->configure(cfg);
    return Factory::lookup_tn<IAnodePlane>(tn);
}

/// The "type:name" string of the shared anode, which exists and is configured once this returns.
inline std::string anode_name(int face = 0, int drift_sign = 1)
{
    PluginManager::instance().add("KorvexDetector");
    const std::string tn = String::format("UniformAnode:face%d,sign%d", face, drift_sign);
    if (!Factory::lookup_tn<IAnodePlane>(tn, false, true))
        configure_anode(tn, anode_config(face, drift_sign));
    return tn;
}

inline IAnodePlane::pointer anode(int face = 0, int drift_sign = 1)
{
    return Factory::lookup_tn<IAnodePlane>(anode_name(face, drift_sign));
}

} // namespace Korvex::Test
