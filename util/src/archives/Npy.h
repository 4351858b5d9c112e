#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// NumPy's .npy format: a magic text, a version, the length of a header, the header and the values.
namespace Korvex::Npy {

inline constexpr std::string_view magic = "\x93NUMPY";
inline constexpr std::string_view suffix = ".npy";

struct Header {
    std::string dtype;
    std::vector<std::size_t> shape;
    bool big_endian = false;
    bool fortran_order = false;
};

/// The bytes of one value; `ValueError` unless the dtype is a plain number.
std::size_t item_size(const std::string& dtype);

/// The bytes of all values; `ValueError` when they would exceed `limit` even with empty axes counted as 1.
std::size_t data_size(const Header& header, std::size_t limit);

/// All that precedes the values in a file.
std::string preamble(const std::string& dtype, const std::vector<std::size_t>& shape);

/// Reads the Python dictionary of a header; `ValueError` when it is malformed.
Header parse_header(std::string_view text);

/// Brings values that are laid out as `header` says into row-major order and this machine's byte order.
void normalise(const Header& header, std::vector<std::byte>& bytes);

} // namespace Korvex::Npy
