#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace Korvex::PointCloud::Facade {

/// Folds values into a hash. It is spelled out so that the hashes in old logs match whatever Boost is
/// installed.
class Hasher {
public:
    template <typename... Values>
    Hasher& add(Values... values)
    {
        (fold(key_of(values)), ...);
        return *this;
    }

    std::size_t value() const { return m_hash; }

private:
    static std::uint64_t key_of(std::integral auto value) { return static_cast<std::uint64_t>(value); }

    static std::uint64_t key_of(double value)
    {
        if (std::isnan(value)) return key_of(-3);
        if (std::isinf(value)) return key_of(value > 0 ? -1 : -2);
        return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value);
    }

    void fold(std::uint64_t key)
    {
        constexpr std::uint64_t mixer = 0xc6a4a7935bd1e995;
        key *= mixer;
        key ^= key >> 47;
        key *= mixer;
        m_hash = (m_hash ^ key) * mixer + 0xe6546b64;
    }

    std::uint64_t m_hash = 0;
};

/// A hash in the form in which streams print it: as an address.
inline const void* as_address(std::size_t hash)
{
    return std::bit_cast<const void*>(hash);
}

} // namespace Korvex::PointCloud::Facade
