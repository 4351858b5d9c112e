/*
 * Keeps a typed run of bytes either inside the object, when it is small, or in shared storage.
 * Every constructor and assignment ends up setting m_local or m_shared and then m_size and m_type;
 * no separate flag is set here for which member is live. Copies of a large array share its bytes,
 * so append() builds a new array instead of writing into the old one.
 */
#include "KorvexUtil/PointCloudArray.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace Korvex::PointCloud {

namespace {

std::uint32_t count_elements(ElementType type, std::size_t nbytes)
{
    // Division drops a remainder, which the product reveals: 10 bytes of f4 give 2 elements, but 2
    // * 4 is 8. The upper limit is what m_size can hold.
    const std::size_t count = nbytes / type.size;
    if (count * type.size != nbytes || count > std::numeric_limits<std::uint32_t>::max()) {
        raise<ValueError>("%d bytes do not make an array of type %s", nbytes, type.code());
    }
    return static_cast<std::uint32_t>(count);
}

} // namespace

// A blob's clouds hold some thirty arrays, so every word here is a hundred megabytes of a busy event.
static_assert(sizeof(Array) == 3 * sizeof(void*));

ElementType ElementType::from_code(std::string_view code)
{
    constexpr std::array<std::string_view, 10> known{"f4", "f8", "i1", "i2", "i4",
                                                     "i8", "u1", "u2", "u4", "u8"};
    // Checked before the characters are picked out, so code[1] exists below. "f8" becomes kind 'f'
    // and size 8.
    if (std::ranges::find(known, code) == known.end())
        raise<ValueError>("unsupported array type \"%s\"", code);
    return {code[0], static_cast<std::uint8_t>(code[1] - '0')};
}

Array::Array(const Array& other)
{
    take(other);
}

Array::Array(Array&& other) noexcept
{
    take(std::move(other));
}

Array& Array::operator=(const Array& other)
{
    // Through a temporary, so that the move assignment alone deals with the old storage.
    if (this != &other) *this = Array(other);
    return *this;
}

Array& Array::operator=(Array&& other) noexcept
{
    if (this != &other) {
        release();
        take(std::move(other));
    }
    return *this;
}

Array::Array(ElementType type, std::span<const std::byte> bytes) : m_type(type)
{
    const std::uint32_t size = count_elements(type, bytes.size());
    std::ranges::copy(bytes, allocate(bytes.size()));
    m_size = size;
}

Array::Array(ElementType type, std::span<const std::byte> bytes, const std::shared_ptr<const void>& owner)
    : m_type(type)
{
    const std::uint32_t size = count_elements(type, bytes.size());
    // Small data is copied and the owner is not kept. Otherwise nothing is copied: m_shared points
    // at the caller's bytes and keeps their owner alive.
    if (bytes.size() <= sizeof(local_t)) {
        std::ranges::copy(bytes, m_local.begin());
    } else {
        std::construct_at(&m_shared, owner, bytes.data());
    }
    m_size = size;
}

// Makes room for `nbytes` and returns it unwritten; the caller fills it and then sets m_size. The
// array must hold no shared storage yet, since m_shared is constructed without destroying an
// earlier one. 20 bytes take 3 doubles, or 24 bytes.
std::byte* Array::allocate(std::size_t nbytes)
{
    if (nbytes <= sizeof(local_t)) return m_local.data();

    // Whole words, so that the bytes are aligned for every element type.
    const auto words =
        std::make_shared_for_overwrite<double[]>((nbytes + sizeof(double) - 1) / sizeof(double));
    auto* storage = reinterpret_cast<std::byte*>(words.get());
    std::construct_at(&m_shared, words, storage);
    return storage;
}

// Expects an array without shared storage, as a new or released one is: nothing old is destroyed
// here.
void Array::take(const Array& other)
{
    if (other.is_local()) {
        m_local = other.m_local;
    } else {
        std::construct_at(&m_shared, other.m_shared);
    }
    m_size = other.m_size;
    m_type = other.m_type;
}

void Array::take(Array&& other) noexcept
{
    if (other.is_local()) {
        m_local = other.m_local;
    } else {
        std::construct_at(&m_shared, std::move(other.m_shared));
    }
    m_size = other.m_size;
    m_type = other.m_type;
    // Last, because it clears the size that was just read.
    other.release();
}

void Array::release() noexcept
{
    if (!is_local()) {
        std::destroy_at(&m_shared);
        // Makes m_local the live member again, ready for take().
        std::construct_at(&m_local);
    }
    m_size = 0;
}

void Array::append(const Array& tail)
{
    if (tail.m_type != m_type)
        raise<ValueError>("can not append %s values to %s values", tail.dtype(), dtype());
    const std::size_t nbytes = bytes().size() + tail.bytes().size();

    Array joined;
    joined.m_type = m_type;
    const std::uint32_t size = count_elements(m_type, nbytes);
    // The inner copy returns where it stopped, and the tail goes on from there. The old array is
    // replaced only afterwards, so an error leaves it as it was, and an array can be appended to
    // itself.
    std::ranges::copy(tail.bytes(), std::ranges::copy(bytes(), joined.allocate(nbytes)).out);
    joined.m_size = size;
    *this = std::move(joined);
}

bool Array::operator==(const Array& other) const
{
    // Floating-point values are compared by their bytes: 0.0 differs from -0.0, and a NaN equals
    // one with the same bits.
    return m_type == other.m_type && std::ranges::equal(bytes(), other.bytes());
}

void Array::raise_size_mismatch(std::size_t wanted) const
{
    raise<ValueError>("element size mismatch %d != %d", wanted, element_size());
}

} // namespace Korvex::PointCloud
