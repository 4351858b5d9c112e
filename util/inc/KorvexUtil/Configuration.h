#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace Korvex {

using Configuration = Json::Value;

/// The value at a dot-separated path; null when the path leads nowhere.
const Configuration& branch(const Configuration& cfg, const std::string& dotpath);

/// The value at a dot-separated path, or `def` when it is absent or null. `T` is double, int, bool or string;
/// a value that cannot be converted gives jsoncpp's error.
template <typename T>
T get(const Configuration& cfg, const std::string& dotpath, const T& def = T())
{
    const Configuration& value = branch(cfg, dotpath);
    return value.isNull() ? def : value.as<T>();
}

/// A list of strings has no default: an absent value gives an empty list, a null element an empty string.
template <>
std::vector<std::string> get(const Configuration& cfg, const std::string& dotpath,
                             const std::vector<std::string>& def);

} // namespace Korvex
