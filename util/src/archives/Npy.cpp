/*
 * Translates between the text header of a NumPy array and a `Header`, and brings the array's bytes
 * into native, row-major order. parse_header() takes the dtype as mere text; item_size(), which
 * data_size() calls, refuses unknown ones. data_size() turns the shape into a byte count within a
 * limit, and normalise() then expects bytes that fill that shape. Bad input ends in a
 * `ValueError`.
 */
#include "archives/Npy.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

namespace Korvex::Npy {
namespace {

// preamble() marks its values with '<', and normalise() reverses only big-endian ones; both hold
// only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

[[noreturn]] void malformed()
{
    raise<ValueError>("the array header is malformed");
}

/// Drops leading spaces and then `token`, if it is there.
bool skip(std::string_view& text, std::string_view token)
{
    // In a text of blanks alone nothing is found, and the minimum then drops them all. The blanks
    // go even when the token is missing.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (!text.starts_with(token)) return false;
    text.remove_prefix(token.size());
    return true;
}

/// The rest of the header from the value of `key` on.
std::string_view value_of(std::string_view header, const std::string& key)
{
    const std::string label = "'" + key + "':";
    const std::size_t position = header.find(label);
    if (position == std::string_view::npos) malformed();
    return header.substr(position + label.size());
}

bool parse_flag(std::string_view text)
{
    if (skip(text, "True")) return true;
    if (!skip(text, "False")) malformed();
    return false;
}

std::vector<std::size_t> parse_shape(std::string_view text)
{
    std::vector<std::size_t> shape;
    if (!skip(text, "(")) malformed();
    while (!skip(text, ")")) {
        // from_chars skips no blanks; the loop's failed search for ")" has dropped them already. A
        // minus sign, an overflow or a text that ends without ")" is an error here. "()" gives no
        // axes and "(3,)" gives one.
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), shape.emplace_back());
        if (error != std::errc{}) malformed();
        text.remove_prefix(end - text.data());
        skip(text, ",");
    }
    return shape;
}

/// Walks the column-major values in their order, keeping track of each one's row-major place.
std::vector<std::byte> to_row_major(const Header& header, const std::vector<std::byte>& bytes)
{
    const std::vector<std::size_t>& shape = header.shape;
    const std::size_t item = item_size(header.dtype);
    std::vector<std::size_t> strides(shape.size(), item);
    // Needs at least one axis, or the subtraction wraps around; normalise() calls this only for
    // two or more.
    for (std::size_t axis = shape.size() - 1; axis > 0; --axis)
        strides[axis - 1] = strides[axis] * shape[axis];

    std::vector<std::byte> result(bytes.size());
    std::vector<std::size_t> index(shape.size());
    for (std::size_t from = 0, to = 0; from < bytes.size(); from += item) {
        std::copy_n(&bytes[from], item, &result[to]);
        // Counts up like an odometer whose first axis turns fastest. For one-byte items of shape
        // (2, 3) the strides are 3 and 1, and `to` runs through 0, 3, 1, 4, 2, 5.
        for (std::size_t axis = 0; axis < shape.size(); ++axis) {
            to += strides[axis];
            if (++index[axis] < shape[axis]) break;
            to -= strides[axis] * shape[axis];
            index[axis] = 0;
        }
    }
    return result;
}

} // namespace

std::size_t item_size(const std::string& dtype)
{
    constexpr std::array known{"b1", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f2", "f4", "f8"};
    if (std::find(known.begin(), known.end(), dtype) == known.end())
        raise<ValueError>("the dtype \"%s\" is not a plain number", dtype);
    return dtype[1] - '0';
}

std::size_t data_size(const Header& header, std::size_t limit)
{
    constexpr std::size_t max_axes = 32; // as in NumPy
    if (header.shape.size() > max_axes) raise<ValueError>("the shape has too many axes");

    std::size_t size = item_size(header.dtype);
    for (const std::size_t extent : header.shape) {
        // Dividing the limit avoids an overflow of the product. With a limit of 100 and "f8",
        // shape (3, 5) passes 3 <= 12, then fails at 5 > 100 / 24 = 4.
        if (extent > limit / size) raise<ValueError>("the shape is too large for the file");
        // An extent of 0 counts as 1, so that the next division is not by zero and the other
        // extents are still checked.
        size *= std::max<std::size_t>(extent, 1);
    }
    return std::ranges::count(header.shape, 0) > 0 ? 0 : size;
}

std::string preamble(const std::string& dtype, const std::vector<std::size_t>& shape)
{
    std::string header = "{'descr': '<" + dtype + "', 'fortran_order': False, 'shape': (";
    // The comma after each extent keeps a single one a Python tuple: "(3, )".
    for (const std::size_t extent : shape)
        header += std::to_string(extent) + ", ";
    header += ")}";

    constexpr std::size_t alignment = 64, lead = magic.size() + 4;
    // Leaves one place for the line break, so that the data begins at a multiple of 64: after 70
    // bytes come 57 blanks and the break, 128 in all.
    header.append(alignment - 1 - (lead + header.size()) % alignment, ' ');
    header += '\n';
    // Format version 1.0, then the header's length in two bytes, the low one first.
    const std::string version_and_length{1, 0, static_cast<char>(header.size() & 0xFF),
                                         static_cast<char>(header.size() >> 8)};
    return std::string(magic) + version_and_length + header;
}

Header parse_header(std::string_view text)
{
    Header header;
    std::string_view descr = value_of(text, "descr");
    // A structured dtype is a list, not a quoted text, and stops here.
    if (!skip(descr, "'")) raise<ValueError>("the dtype is not a plain number");
    header.big_endian = skip(descr, ">");
    if (descr.find_first_of("<|=") == 0) descr.remove_prefix(1);
    header.dtype = descr.substr(0, descr.find('\''));
    header.fortran_order = parse_flag(value_of(text, "fortran_order"));
    header.shape = parse_shape(value_of(text, "shape"));
    return header;
}

void normalise(const Header& header, std::vector<std::byte>& bytes)
{
    if (header.big_endian) {
        const std::size_t item = item_size(header.dtype);
        // The bytes must be whole items, or the last step would pass the end.
        for (auto value = bytes.begin(); value != bytes.end(); value += item)
            std::reverse(value, value + item);
    }
    // With fewer than two axes both orders are the same.
    if (header.fortran_order && header.shape.size() > 1) bytes = to_row_major(header, bytes);
}

} // namespace Korvex::Npy
