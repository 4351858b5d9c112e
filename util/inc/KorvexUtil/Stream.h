#pragma once

#include "KorvexUtil/marzel/Archive.h"

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

/// Named arrays in NumPy's .npz files. A dtype is a kind and a size in bytes: "b1", "i1" to "i8", "u1" to
/// "u8" or "f2" to "f8". Values are row-major and in this machine's byte order.
namespace Korvex::Stream {

/// Adds the member "<name>.npy". An empty shape stands for a single value.
/// `ValueError` when the dtype is unknown or the bytes do not fill the shape.
void write(marzel::Archive& out, const std::string& name, std::span<const std::byte> bytes,
           const std::vector<std::size_t>& shape, const std::string& dtype);

struct NumpyArray {
    std::string dtype;
    std::vector<std::size_t> shape; ///< empty for a single value
    std::vector<std::byte> bytes;   ///< exactly fill the shape
    std::size_t position = 0;       ///< among the arrays read, in the order of the file
};

/// Chooses arrays by their name, which lacks the ".npy".
using wanted_t = std::function<bool(const std::string& name)>;

/// What an array's own header says of it.
struct Declared {
    std::string dtype;
    std::vector<std::size_t> shape;
};
using declared_t = std::map<std::string, Declared>;

/// Looks at what the wanted arrays declare, by name, and throws to refuse them.
using check_t = std::function<void(const declared_t& declared)>;

/// The wanted arrays of an .npz file, by default all. What the other members hold does not matter.
/// A damaged file or a wanted array of another dtype is a `ValueError` that names the file and the member.
/// No member is inflated past what both its header and the zip file declare, nor before `check` has seen
/// the headers of all wanted arrays: a few bytes must not be able to claim the memory.
std::map<std::string, NumpyArray> read(const std::string& path, const wanted_t& wanted = {},
                                       const check_t& check = {});

} // namespace Korvex::Stream
