#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct archive;

namespace Korvex {

/// The unsigned number that zip and NumPy files store in `size` bytes, lowest first.
std::uint64_t little_endian(const void* bytes, std::size_t size);

/// Walks through the members of a zip file. Damage is a `ValueError`, which leaves it to the caller to name
/// the file and the member.
class ZipReader {
public:
    explicit ZipReader(const std::string& path);

    /// The names in the central directory. No checksum covers a name, and libarchive shows only the copy in
    /// front of each member, so it takes this list to notice a member that was renamed or lost.
    const std::vector<std::string>& listed_names() const { return m_listed_names; }

    /// What no member's size can exceed, however well it was compressed.
    std::size_t size_limit() const { return m_size_limit; }

    /// Moves on to the next member and gives its name; nothing after the last.
    std::optional<std::string> next_member();

    /// The size that the zip file gives the current member once inflated, where it gives one.
    std::optional<std::uint64_t> member_size() const { return m_member_size; }

    /// The next `size` bytes of the member. Memory is only taken up as they arrive.
    std::vector<std::byte> read(std::size_t size);

    /// Makes sure that the member ends here, and that its checksum is right.
    void require_end();

private:
    std::size_t read_some(std::byte* buffer, std::size_t size);
    [[noreturn]] void fail() const;

    std::unique_ptr<archive, int (*)(archive*)> m_zip;
    std::vector<std::string> m_listed_names;
    std::size_t m_visited = 0;
    std::size_t m_size_limit = 0;
    std::optional<std::uint64_t> m_member_size;
};

} // namespace Korvex
