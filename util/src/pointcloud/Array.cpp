#include "KorvexUtil/PointCloudArray.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <limits>

namespace Korvex::PointCloud {

namespace {

std::uint32_t count_elements(ElementType type, std::size_t nbytes)
{
    const std::size_t count = nbytes / type.size;
    if (count * type.size != nbytes || count > std::numeric_limits<std::uint32_t>::max()) {
        raise<ValueError>("%d bytes do not make an array of type %s", nbytes, type.code());
    }
    return static_cast<std::uint32_t>(count);
}

} // namespace

ElementType ElementType::from_code(std::string_view code)
{
    constexpr std::array<std::string_view, 10> known{"f4", "f8", "i1", "i2", "i4",
                                                     "i8", "u1", "u2", "u4", "u8"};
    if (std::ranges::find(known, code) == known.end())
        raise<ValueError>("unsupported array type \"%s\"", code);
    return {code[0], static_cast<std::uint8_t>(code[1] - '0')};
}

Array::Array(ElementType type, std::span<const std::byte> bytes)
    : m_size(count_elements(type, bytes.size())), m_type(type)
{
    std::ranges::copy(bytes, allocate(bytes.size()));
}

Array::Array(ElementType type, std::span<const std::byte> bytes, const std::shared_ptr<const void>& owner)
    : m_size(count_elements(type, bytes.size())), m_type(type)
{
    if (bytes.size() <= m_local.size()) {
        std::ranges::copy(bytes, m_local.begin());
    } else {
        m_shared = {owner, bytes.data()};
    }
}

std::byte* Array::allocate(std::size_t nbytes)
{
    if (nbytes <= m_local.size()) return m_local.data();

    // Whole words, so that the bytes are aligned for every element type.
    const auto words =
        std::make_shared_for_overwrite<double[]>((nbytes + sizeof(double) - 1) / sizeof(double));
    auto* storage = reinterpret_cast<std::byte*>(words.get());
    m_shared = {words, storage};
    return storage;
}

void Array::append(const Array& tail)
{
    if (tail.m_type != m_type)
        raise<ValueError>("can not append %s values to %s values", tail.dtype(), dtype());
    const std::size_t nbytes = bytes().size() + tail.bytes().size();

    Array joined;
    joined.m_type = m_type;
    joined.m_size = count_elements(m_type, nbytes);
    std::ranges::copy(tail.bytes(), std::ranges::copy(bytes(), joined.allocate(nbytes)).out);
    *this = std::move(joined);
}

bool Array::operator==(const Array& other) const
{
    return m_type == other.m_type && std::ranges::equal(bytes(), other.bytes());
}

void Array::raise_size_mismatch(std::size_t wanted) const
{
    raise<ValueError>("element size mismatch %d != %d", wanted, element_size());
}

} // namespace Korvex::PointCloud
