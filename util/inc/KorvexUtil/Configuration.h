#pragma once

#include <json/value.h>

#include <string>
#include <type_traits>
#include <vector>

namespace Korvex {

using Configuration = Json::Value;

/// The value at a dot-separated path; null when the path leads nowhere.
const Configuration& branch(const Configuration& cfg, const std::string& dotpath);

namespace detail {

/// What a setting of type `T` must be, in a user's words.
template <typename T>
constexpr const char* kind_of()
{
    if constexpr (std::is_same_v<T, bool>) return "true or false";
    if constexpr (std::is_integral_v<T>) return "an integer";
    if constexpr (std::is_floating_point_v<T>) return "a number";
    return "a string";
}

/// Throws the JSON library's error, which callers may expect, worded so that the user finds the setting.
[[noreturn]] void refuse_conversion(const std::string& where, const Configuration& value, const char* kind);

} // namespace detail

/// A value converted as `get` converts it. `where` names the value in an error, as in "\"tags\"[1]".
template <typename T>
T convert(const Configuration& value, const std::string& where)
{
    try {
        return value.as<T>();
    } catch (const Json::Exception&) {
        detail::refuse_conversion(where, value, detail::kind_of<T>());
    }
}

/// The value at a dot-separated path, or `def` when it is absent or null. `T` is double, int, bool or string,
/// converted as the JSON library does; a value that it cannot convert gives its error, naming the key.
template <typename T>
T get(const Configuration& cfg, const std::string& dotpath, const T& def = T())
{
    const Configuration& value = branch(cfg, dotpath);
    if (value.isNull()) return def;
    try {
        return value.as<T>();
    } catch (const Json::Exception&) {
        detail::refuse_conversion("\"" + dotpath + "\"", value, detail::kind_of<T>());
    }
}

/// A list of strings has no default: an absent value gives an empty list, a null element an empty string.
template <>
std::vector<std::string> get(const Configuration& cfg, const std::string& dotpath,
                             const std::vector<std::string>& def);

/// Reads a number, and refuses one that is infinite or not a number.
double get_finite(const Configuration& cfg, const std::string& key, double def);

} // namespace Korvex
