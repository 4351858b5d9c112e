#pragma once

#include "KorvexIface/IConfigurable.h"
#include "KorvexTest/Support.h"
#include "KorvexUtil/NamedFactory.h"

#include <string>

/// Components for tests, made and found by name as in a job.
namespace Korvex::Test {

/// `cfg` with the members of `changes` put over its own.
Configuration with(Configuration cfg, const Configuration& changes);

/// Makes and configures a new instance of a class of our plug-in, and gives its "type:name" string.
std::string make_component(const std::string& type, const Configuration& cfg);

template <typename Interface>
std::shared_ptr<Interface> component(const std::string& type, const Configuration& cfg)
{
    return Factory::lookup_tn<Interface>(make_component(type, cfg));
}

} // namespace Korvex::Test
