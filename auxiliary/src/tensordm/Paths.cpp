#include "Paths.h"

#include <charconv>

namespace Korvex::Aux::TensorDM {

namespace {

/// The text with the reserved characters, and all but printable ASCII, in hex.
std::string percent_encoded(std::string_view text, std::string_view reserved)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string encoded;
    for (const char letter : text) {
        const auto code = static_cast<unsigned char>(letter);
        if (code >= ' ' && code <= '~' && reserved.find(letter) == std::string_view::npos)
            encoded += letter;
        else
            encoded += {'%', digits[code / 16], digits[code % 16]};
    }
    return encoded;
}

} // namespace

std::string to_segment(std::string_view name)
{
    // The dots would lead out of their folder, and the last name would pass for the start of another tree.
    const bool misleading = name == "." || name == ".." || name == "parents";
    return percent_encoded(name, misleading ? name.substr(0, 1) : "/\\%");
}

std::string from_segment(std::string_view segment)
{
    std::string name;
    while (!segment.empty()) {
        unsigned char code = 0;
        const bool encoded =
            segment.size() >= 3 && segment[0] == '%' &&
            std::from_chars(segment.data() + 1, segment.data() + 3, code, 16).ptr == segment.data() + 3;
        name += encoded ? static_cast<char>(code) : segment[0];
        segment.remove_prefix(encoded ? 3 : 1);
    }
    return name;
}

std::string in_quotes(std::string_view path)
{
    return '"' + percent_encoded(path, "") + '"';
}

} // namespace Korvex::Aux::TensorDM
