#pragma once

#include <string>

namespace Korvex {

/// The C++ spelling of a run-time type name; a name that is not mangled stays as it is.
std::string demangle(const std::string& name);

} // namespace Korvex
