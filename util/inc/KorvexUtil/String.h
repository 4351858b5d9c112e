#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace Korvex::String {

namespace detail {

/// A reference to any printable value. It keeps Boost.Format out of every source that formats a text.
struct Argument {
    const void* value;
    void (*print)(std::ostream&, const void*);
};

template <typename T>
void print(std::ostream& out, const void* value)
{
    out << *static_cast<const T*>(value);
}

std::string format(const std::string& form, std::initializer_list<Argument> arguments);

} // namespace detail

/// printf-style formatting, where each directive prints its argument through that argument's own stream
/// output. Throws Boost.Format's errors when the directives and the arguments disagree.
template <typename... Args>
std::string format(const std::string& form, const Args&... args)
{
    return detail::format(form, {detail::Argument{&args, detail::print<Args>}...});
}

/// The text before and after the first delimiter; without a delimiter the second is empty.
std::pair<std::string, std::string> parse_pair(const std::string& text, const std::string& delimiter = ":");

/// The shortest text that reads back as the same number, so that a value just beyond a bound shows that it
/// is.
std::string exact(double value);

/// The text with one blank for each line break and its indentation, and "?" for other control characters.
std::string one_line(const std::string& text);

} // namespace Korvex::String
