#include "KorvexUtil/Stream.h"

#include "KorvexUtil/Exceptions.h"
#include "archives/Npy.h"
#include "archives/ZipReader.h"

#include <cctype>
#include <limits>
#include <set>

namespace Korvex::Stream {
namespace {

std::string_view as_text(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Npy::Header read_header(ZipReader& zip)
{
    if (as_text(zip.read(Npy::magic.size())) != Npy::magic) raise<ValueError>("not a NumPy array");
    const int version = std::to_integer<int>(zip.read(2).front());
    if (version < 1 || version > 3) raise<ValueError>("unknown format version %d", version);

    const std::vector<std::byte> length = zip.read(version == 1 ? 2 : 4);
    const std::size_t size = little_endian(length.data(), length.size());
    if (size > 0xFFFF) raise<ValueError>("the array header is too long");
    return Npy::parse_header(as_text(zip.read(size)));
}

NumpyArray read_array(ZipReader& zip)
{
    const Npy::Header header = read_header(zip);
    std::vector<std::byte> bytes = zip.read(Npy::data_size(header, zip.size_limit()));
    zip.require_end();
    Npy::normalise(header, bytes);
    return {header.dtype, header.shape, std::move(bytes)};
}

std::string array_name(const std::string& member)
{
    return member.substr(0, member.size() - Npy::suffix.size());
}

std::map<std::string, NumpyArray> read_arrays(ZipReader& zip, const wanted_t& wanted)
{
    const auto is_wanted = [&](const std::string& member) {
        return member.ends_with(Npy::suffix) && (!wanted || wanted(array_name(member)));
    };
    std::set<std::string> awaited;
    for (const std::string& member : zip.listed_names())
        if (is_wanted(member) && !awaited.insert(member).second)
            raise<ValueError>("%s: occurs twice", member);

    std::map<std::string, NumpyArray> arrays;
    while (const std::optional<std::string> member = zip.next_member()) {
        if (!is_wanted(*member)) continue;
        if (!awaited.erase(*member)) raise<ValueError>("%s: not in the zip directory", *member);
        NumpyArray array = concerning(*member, [&] { return read_array(zip); });
        array.position = arrays.size();
        arrays.emplace(array_name(*member), std::move(array));
    }
    if (!awaited.empty()) raise<ValueError>("%s: only in the zip directory", *awaited.begin());
    return arrays;
}

} // namespace

void write(marzel::Archive& out, const std::string& name, std::span<const std::byte> bytes,
           const std::vector<std::size_t>& shape, const std::string& dtype)
{
    concerning("array " + name, [&] {
        const std::size_t size = Npy::data_size({dtype, shape}, std::numeric_limits<std::ptrdiff_t>::max());
        if (bytes.size() != size) raise<ValueError>("%d bytes for a shape of %d", bytes.size(), size);
    });
    out.write(name + std::string(Npy::suffix), {Npy::preamble(dtype, shape), as_text(bytes)});
}

std::map<std::string, NumpyArray> read(const std::string& path, const wanted_t& wanted)
{
    return concerning(path, [&] {
        ZipReader zip(path);
        return read_arrays(zip, wanted);
    });
}

} // namespace Korvex::Stream
