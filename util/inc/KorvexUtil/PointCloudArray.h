#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Korvex::PointCloud {

/// The type of an array's elements, as in NumPy's codes: "f8" is kind 'f' with 8 bytes.
struct ElementType {
    char kind = 'f';
    std::uint8_t size = 8;

    template <typename T>
    static constexpr ElementType of()
    {
        static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
        return {std::is_floating_point_v<T> ? 'f' : std::is_signed_v<T> ? 'i' : 'u', sizeof(T)};
    }

    /// Raises `ValueError` for anything but a plain integer or floating-point code.
    static ElementType from_code(std::string_view code);
    std::string code() const { return {kind, static_cast<char>('0' + size)}; }

    bool operator==(const ElementType&) const = default;
};

/// One typed column of a point cloud.
///
/// An event holds millions of these, most with a handful of values, so an array is a small handle:
/// a single value lives inside it, where longer columns keep the pointer to the bytes that they share with
/// their copies or with the tensor they came from. Shared bytes are never written; a change gives the array
/// new ones.
class Array {
public:
    Array() {}
    Array(const Array& other);
    Array(Array&& other) noexcept;
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    ~Array() { release(); }

    template <typename T>
    explicit Array(std::span<const T> values) : Array(ElementType::of<T>(), std::as_bytes(values))
    {
    }
    template <typename T>
    explicit Array(const std::vector<T>& values) : Array(std::span<const T>(values))
    {
    }
    template <typename T>
    Array(std::initializer_list<T> values) : Array(std::span<const T>(values))
    {
    }

    /// A copy of the bytes.
    Array(ElementType type, std::span<const std::byte> bytes);

    /// The bytes themselves, which `owner` keeps alive. They must be aligned for the type.
    Array(ElementType type, std::span<const std::byte> bytes, const std::shared_ptr<const void>& owner);

    ElementType type() const { return m_type; }
    std::string dtype() const { return m_type.code(); }
    std::size_t element_size() const { return m_type.size; }
    std::size_t size_major() const { return m_size; }

    /// Valid until the array is changed, moved or destroyed; so is `elements`.
    std::span<const std::byte> bytes() const
    {
        return {is_local() ? m_local.data() : m_shared.get(), nbytes()};
    }

    template <typename T>
    std::span<const T> elements() const
    {
        check_size<T>();
        return {reinterpret_cast<const T*>(bytes().data()), m_size};
    }

    template <typename T>
    void check_size() const
    {
        if (sizeof(T) != element_size()) raise_size_mismatch(sizeof(T));
    }

    /// Adds the values of an array of the same type at the end.
    void append(const Array& tail);

    /// The same type and the same bytes.
    bool operator==(const Array& other) const;

private:
    using local_t = std::array<std::byte, sizeof(double)>;

    std::size_t nbytes() const { return std::size_t{m_size} * m_type.size; }
    /// Which of the two members of the union holds the bytes follows from their number alone.
    bool is_local() const { return nbytes() <= sizeof(local_t); }

    /// Room for `nbytes`, in place or shared; the size is set afterwards.
    std::byte* allocate(std::size_t nbytes);
    /// Takes the other's bytes as they are held; this array must be empty.
    void take(const Array& other);
    void take(Array&& other) noexcept;
    /// Leaves the array empty.
    void release() noexcept;
    [[noreturn]] void raise_size_mismatch(std::size_t wanted) const;

    union {
        alignas(double) local_t m_local{};
        std::shared_ptr<const std::byte> m_shared;
    };
    std::uint32_t m_size = 0;
    ElementType m_type;
};

} // namespace Korvex::PointCloud
