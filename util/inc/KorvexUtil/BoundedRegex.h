#pragma once

#include <boost/regex.hpp>

#include <optional>
#include <string>

namespace Korvex {

/// A regular expression of the ECMAScript grammar, as the standard library reads it, and with its errors.
/// That library matches by backtracking without bound, so the matching is left to one that gives up once a
/// match grows too costly: its bound grows with the pattern and the text, and takes about 0.1 s to reach for
/// a pattern of 1000 characters and a text of 15.
class BoundedRegex {
public:
    /// Raises the standard library's `std::regex_error` for a pattern of another grammar.
    explicit BoundedRegex(const std::string& pattern);

    /// Whether it matches the whole text; nothing where the match would cost too much.
    std::optional<bool> matches(const std::string& text) const;

private:
    boost::regex m_regex;
};

} // namespace Korvex
