#include "KorvexUtil/BoundedRegex.h"

#include <regex>
#include <stdexcept>

namespace Korvex {

namespace {

/// The pattern, once the standard library has read it.
const std::string& checked(const std::string& pattern)
{
    [[maybe_unused]] const std::regex standard(pattern, std::regex::ECMAScript);
    return pattern;
}

} // namespace

BoundedRegex::BoundedRegex(const std::string& pattern) : m_regex(checked(pattern), boost::regex::ECMAScript)
{
}

std::optional<bool> BoundedRegex::matches(const std::string& text) const
{
    try {
        return boost::regex_match(text, m_regex);
    } catch (const std::runtime_error&) { // too long a match, or too deep
        return std::nullopt;
    }
}

} // namespace Korvex
