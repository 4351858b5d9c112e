/*
 * Text helpers that format through boost::format, split a pair, print a double and fold several
 * lines into one.
 */
#include "KorvexUtil/String.h"

#include <boost/format.hpp>

#include <array>
#include <cctype>
#include <charconv>

namespace Korvex::String {

namespace detail {

static std::ostream& operator<<(std::ostream& out, const Argument& argument)
{
    argument.print(out, argument.value);
    return out;
}

std::string format(const std::string& form, std::initializer_list<Argument> arguments)
{
    // With its default settings boost::format throws when the arguments are more or fewer than the
    // form asks for.
    boost::format formatter(form);
    for (const Argument& argument : arguments)
        formatter % argument;
    return formatter.str();
}

} // namespace detail

std::pair<std::string, std::string> parse_pair(const std::string& text, const std::string& delimiter)
{
    // Splits at the first delimiter alone: "a:b:c" at ":" gives "a" and "b:c".
    const std::size_t at = text.find(delimiter);
    if (at == std::string::npos) return {text, ""};
    return {text.substr(0, at), text.substr(at + delimiter.size())};
}

std::string exact(double value)
{
    // The shortest text that reads back as the same double has at most 24 characters, so the
    // result always fits.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return {text.data(), end};
}

std::string one_line(const std::string& text)
{
    std::string line;
    bool after_break = false;
    for (const char c : text) {
        if (c == '\n' || (after_break && c == ' ')) {
            after_break = true;
            continue;
        }
        // The space waits until more text follows: "a\n  b" becomes "a b", while "a\n" becomes
        // "a".
        if (std::exchange(after_break, false)) line += ' ';
        line += std::iscntrl(static_cast<unsigned char>(c)) ? '?' : c;
    }
    return line;
}

} // namespace Korvex::String
