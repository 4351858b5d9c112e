/*
 * Turns mangled C++ type names into readable ones through Boost.
 */
#include "KorvexUtil/Type.h"

#include <boost/core/demangle.hpp>

namespace Korvex {

std::string demangle(const std::string& name)
{
    return boost::core::demangle(name.c_str());
}

} // namespace Korvex
