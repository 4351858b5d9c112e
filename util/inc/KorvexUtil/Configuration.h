#pragma once

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace spdlog {
class logger;
}

namespace Korvex {

using Configuration = Json::Value;

/// The value at a dot-separated path; null when the path leads nowhere.
const Configuration& branch(const Configuration& cfg, const std::string& dotpath);

/// While it lives, notes which keys of one object are read through `branch`, and so through `get`. A key
/// that nothing reads, such as a misspelt one, would otherwise leave its default in place unseen; what the
/// code reads is then the one list of the keys that a component knows.
class KeysRead {
public:
    explicit KeysRead(const Configuration& object);
    ~KeysRead();
    KeysRead(const KeysRead&) = delete;
    KeysRead& operator=(const KeysRead&) = delete;

    /// The keys read, in the order first read.
    const std::vector<std::string>& known() const { return m_known; }

    /// The object's keys that were not read, in the object's order.
    std::vector<std::string> unknown() const;

    /// One line: the unknown key, and the keys known.
    std::string describe(const std::string& key) const;

    /// A warning for each unknown key, led by `subject`: the status stays, as job files may carry notes.
    void warn_of_unknown(spdlog::logger& log, const std::string& subject) const;

    /// Called by `branch`.
    static void note(const Configuration& object, const std::string& key);

private:
    const Configuration& m_object;
    std::vector<std::string> m_known;
};

/// Counts keys as read that are read only in some settings, such as those that another key switches on.
void count_as_read(const Configuration& cfg, std::initializer_list<const char*> keys);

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
