/*
 * Writes arrays as .npy members of an archive and reads them back from a zip file. Reading takes
 * two passes over the file, both driven by for_each_wanted: the first collects dtypes and shapes
 * from the headers and shows them to the caller's check, the second loads the values and insists
 * that the headers are still the same. A caller can thus turn a file down before memory is taken
 * for its values. Errors gain the member's name and the path on their way out.
 */
#include "KorvexUtil/Stream.h"

#include "KorvexUtil/Exceptions.h"
#include "archives/Npy.h"
#include "archives/ZipReader.h"

#include <cctype>
#include <limits>
#include <set>

namespace Korvex::Stream {
namespace {

// Copies nothing, so the view must not outlive the bytes; those of a temporary last only to the
// end of the full expression.
std::string_view as_text(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct MemberHeader {
    Npy::Header header;
    std::size_t data_size;
};

/// The header of an array, whose values must then fill exactly what the zip file says the member holds.
MemberHeader read_header(ZipReader& zip)
{
    if (as_text(zip.read(Npy::magic.size())) != Npy::magic) raise<ValueError>("not a NumPy array");
    // The version has two bytes, and only the first, the major number, decides how the header is
    // read.
    const int version = std::to_integer<int>(zip.read(2).front());
    if (version < 1 || version > 3) raise<ValueError>("unknown format version %d", version);

    // Version 1 stores the length in two bytes, the later ones in four; the cap of 65535 keeps a
    // four-byte length from asking for a huge header.
    const std::vector<std::byte> length = zip.read(version == 1 ? 2 : 4);
    const std::size_t size = little_endian(length.data(), length.size());
    if (size > 0xFFFF) raise<ValueError>("the array header is too long");
    MemberHeader read{Npy::parse_header(as_text(zip.read(size))), 0};
    read.data_size = Npy::data_size(read.header, zip.size_limit());

    // With version 1 and a dictionary of 118 bytes this is 6 + 2 + 2 + 118 = 128, so ten doubles
    // need a member of 208 bytes. The comparison is skipped when the zip reader knows no size, and
    // std::min keeps the subtraction in the message from wrapping for a member shorter than its
    // header.
    const std::size_t header_size = Npy::magic.size() + 2 + length.size() + size;
    if (const auto member_size = zip.member_size();
        member_size && *member_size != header_size + read.data_size)
        raise<ValueError>("the array header declares %d bytes of values, but the zip file %d", read.data_size,
                          *member_size - std::min<std::uint64_t>(*member_size, header_size));
    return read;
}

/// `declared` is what the first pass over the file found, and what was checked.
NumpyArray read_array(ZipReader& zip, const std::string& name, const declared_t& declared)
{
    auto [header, data_size] = read_header(zip);
    const auto found = declared.find(name);
    if (found == declared.end() || header.dtype != found->second.dtype || header.shape != found->second.shape)
        raise<ValueError>("the array changed while the file was read");
    // The size has passed the limit and the comparison in read_header before this takes memory for
    // it.
    std::vector<std::byte> bytes = zip.read(data_size);
    zip.require_end();
    Npy::normalise(header, bytes);
    return {header.dtype, header.shape, std::move(bytes)};
}

// Expects the suffix to be there, which is_wanted tests first: a/b.npy becomes a/b.
std::string array_name(const std::string& member)
{
    return member.substr(0, member.size() - Npy::suffix.size());
}

/// Calls `visit(name)` at each wanted array, in the order of the file, with its errors naming the member.
void for_each_wanted(ZipReader& zip, const wanted_t& wanted, auto visit)
{
    const auto is_wanted = [&](const std::string& member) {
        return member.ends_with(Npy::suffix) && (!wanted || wanted(array_name(member)));
    };
    // Holds the names that the directory lists and the walk has not met yet, so both views of the
    // file must agree on the wanted members. Unwanted ones are not compared.
    std::set<std::string> awaited;
    for (const std::string& member : zip.listed_names())
        if (is_wanted(member) && !awaited.insert(member).second)
            raise<ValueError>("%s: occurs twice", member);

    while (const std::optional<std::string> member = zip.next_member()) {
        if (!is_wanted(*member)) continue;
        // A member met for the second time fails here too, since its name was erased at the first.
        if (!awaited.erase(*member)) raise<ValueError>("%s: not in the zip directory", *member);
        concerning(*member, [&] { visit(array_name(*member)); });
    }
    if (!awaited.empty()) raise<ValueError>("%s: only in the zip directory", *awaited.begin());
}

/// Reads only the headers, which are a few bytes of each member.
declared_t read_declared(const std::string& path, const wanted_t& wanted)
{
    ZipReader zip(path);
    declared_t declared;
    for_each_wanted(zip, wanted, [&](const std::string& name) {
        const Npy::Header header = read_header(zip).header;
        declared.emplace(name, Declared{header.dtype, header.shape});
    });
    return declared;
}

std::map<std::string, NumpyArray> read_arrays(const std::string& path, const wanted_t& wanted,
                                              const declared_t& declared)
{
    ZipReader zip(path);
    std::map<std::string, NumpyArray> arrays;
    for_each_wanted(zip, wanted, [&](const std::string& name) {
        NumpyArray array = read_array(zip, name, declared);
        // The map sorts by name, so the order of the file is kept separately: the size before
        // insertion counts 0, 1, 2 and so on.
        array.position = arrays.size();
        arrays.emplace(name, std::move(array));
    });
    return arrays;
}

} // namespace

void write(marzel::Archive& out, const std::string& name, std::span<const std::byte> bytes,
           const std::vector<std::size_t>& shape, const std::string& dtype)
{
    concerning("array " + name, [&] {
        // A shape of {2, 3} with values of eight bytes needs 48 bytes; a mismatch is thrown before
        // anything goes to the archive.
        const std::size_t size = Npy::data_size({dtype, shape}, std::numeric_limits<std::ptrdiff_t>::max());
        if (bytes.size() != size) raise<ValueError>("%d bytes for a shape of %d", bytes.size(), size);
    });
    out.write(name + std::string(Npy::suffix), {Npy::preamble(dtype, shape), as_text(bytes)});
}

std::map<std::string, NumpyArray> read(const std::string& path, const wanted_t& wanted, const check_t& check)
{
    return concerning(path, [&] {
        const declared_t declared = read_declared(path, wanted);
        // Refuses the file by throwing, while no values have been loaded yet.
        if (check) check(declared);
        return read_arrays(path, wanted, declared);
    });
}

} // namespace Korvex::Stream
