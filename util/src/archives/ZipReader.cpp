/*
 * Reads the members of a zip file one after another through libarchive, after parsing the central
 * directory here for the names it lists. The constructor does that parsing with a stream of its
 * own, which is gone once it returns. From then on `next_member`, `read` and `require_end` push
 * one shared libarchive handle forward, so a member's data can be read only until the next call of
 * `next_member`. The number of listed names decides when the walk is over. Failures are raised as
 * `ValueError`.
 */
#include "archives/ZipReader.h"

#include "KorvexUtil/Exceptions.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Korvex {
namespace {

/// A piece of a zip file's bookkeeping.
class Record {
public:
    Record(std::istream& file, std::uint64_t offset, std::size_t size) : m_bytes(size, '\0')
    {
        // A read that starts beyond the file or runs past its end fails here, so a finished record
        // holds all the bytes asked for.
        if (!file.seekg(static_cast<std::streamoff>(offset)).read(m_bytes.data(), std::ssize(m_bytes)))
            damaged();
    }

    const std::string& bytes() const { return m_bytes; }
    // The caller must keep `offset + size` within the record, since nothing is checked here.
    std::uint64_t number(std::size_t offset, std::size_t size) const
    {
        return little_endian(m_bytes.data() + offset, size);
    }
    bool is(std::string_view signature) const { return m_bytes.starts_with(signature); }

    [[noreturn]] static void damaged() { raise<ValueError>("the zip directory is damaged"); }

private:
    std::string m_bytes;
};

struct Directory {
    std::uint64_t offset, entries;
};

/// The end record tells where the directory is, and only a comment may follow it. Files with very many or
/// very large members have a wider end record too, and its locator just before the plain one.
Directory find_directory(std::istream& file, std::uint64_t file_size)
{
    constexpr std::size_t end_size = 22, max_comment = 0xFFFF, locator_size = 20, wide_end_size = 56;
    // The subtraction stops at zero: a file of 100000 bytes is searched from 34443 on, one of 10
    // bytes from its start.
    const std::uint64_t tail = file_size - std::min<std::uint64_t>(file_size, end_size + max_comment);
    const std::size_t found = Record(file, tail, file_size - tail).bytes().rfind("PK\5\6");
    if (found == std::string::npos) raise<ValueError>("not a zip file, or cut short");

    // The wide locator takes 20 bytes before the plain end record, so an earlier end record cannot
    // have one.
    if (const std::uint64_t end = tail + found; end >= locator_size) {
        if (const Record locator(file, end - locator_size, locator_size); locator.is("PK\6\7")) {
            const Record wide_end(file, locator.number(8, 8), wide_end_size);
            return {wide_end.number(48, 8), wide_end.number(32, 8)};
        }
    }
    // A signature with fewer than 22 bytes after its start is refused by this read.
    const Record end(file, tail + found, end_size);
    return {end.number(16, 4), end.number(10, 2)};
}

std::vector<std::string> names_in_directory(std::istream& file, std::uint64_t file_size)
{
    constexpr std::size_t entry_size = 46;
    auto [offset, entries] = find_directory(file, file_size);
    std::vector<std::string> names;
    // The count comes from the file, but each round must read a whole entry, so too high a count
    // ends in an error and not in a huge allocation.
    while (names.size() < entries) {
        const Record entry(file, offset, entry_size);
        if (!entry.is("PK\1\2")) Record::damaged();
        names.push_back(Record(file, offset + entry_size, entry.number(28, 2)).bytes());
        // Name, extra field and comment follow the fixed part: an entry at 1000 with sizes 5, 10
        // and 0 puts the next at 1061.
        offset += entry_size + names.back().size() + entry.number(30, 2) + entry.number(32, 2);
    }
    // An end record, plain or wide, must follow at once, which catches a count that is too low.
    if (const Record end(file, offset, 4); !end.is("PK\5\6") && !end.is("PK\6\6")) Record::damaged();
    return names;
}

} // namespace

std::uint64_t little_endian(const void* bytes, std::size_t size)
{
    std::uint64_t number = 0;
    // Goes from the last byte to the first: the bytes 0x34, 0x12 give 0x12, then 0x1234. A size of
    // zero gives 0.
    while (size > 0)
        number = number << 8 | static_cast<const unsigned char*>(bytes)[--size];
    return number;
}

ZipReader::ZipReader(const std::string& path) : m_zip(archive_read_new(), archive_read_free)
{
    std::error_code error;
    const std::uint64_t file_size = std::filesystem::file_size(path, error);
    if (error) raise<ValueError>("%s", error.message());

    archive_read_support_format_zip_seekable(m_zip.get());
    std::ifstream file(path, std::ios::binary);
    if (!file) raise<ValueError>("%s", std::generic_category().message(errno));
    m_listed_names = names_in_directory(file, file_size);

    constexpr std::size_t best_deflate_ratio = 1032, block_size = 1 << 16;
    // Deflate cannot do better than about 1032 to 1, so a file of 1000 bytes gives a limit of
    // 1032000.
    m_size_limit = best_deflate_ratio * file_size;
    // An empty zip is not opened in libarchive at all; `next_member` then returns before it
    // touches the handle.
    if (!m_listed_names.empty() &&
        archive_read_open_filename(m_zip.get(), path.c_str(), block_size) != ARCHIVE_OK)
        fail();
}

std::optional<std::string> ZipReader::next_member()
{
    if (m_visited == m_listed_names.size()) return std::nullopt;
    ++m_visited;

    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(m_zip.get(), &entry);
    if (status == ARCHIVE_EOF) Record::damaged(); // libarchive passes over entries that share a place
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) fail();
    // Cleared first, or a member without a size would keep the one before it.
    m_member_size.reset();
    if (archive_entry_size_is_set(entry) != 0) m_member_size = archive_entry_size(entry);
    const char* name = archive_entry_pathname(entry); // null when the locale cannot spell it
    return name ? name : "";
}

std::vector<std::byte> ZipReader::read(std::size_t size)
{
    constexpr std::size_t step = 1 << 20, max_reserved = 256 * step;
    std::vector<std::byte> bytes;
    bytes.reserve(std::min(size, max_reserved));
    while (bytes.size() < size) {
        const std::size_t count = std::min(size - bytes.size(), step);
        bytes.resize(bytes.size() + count);
        // libarchive fills the whole buffer unless the data end, so a short count means that the
        // member is over.
        if (read_some(&bytes[bytes.size() - count], count) < count)
            raise<ValueError>("the data end too early");
    }
    return bytes;
}

void ZipReader::require_end()
{
    std::byte extra{};
    // Asking for one more byte also brings libarchive to the member's end, where it compares the
    // checksum; a mismatch comes back as an error from `read_some`.
    if (read_some(&extra, 1) > 0) raise<ValueError>("there are more data than declared");
}

std::size_t ZipReader::read_some(std::byte* buffer, std::size_t size)
{
    const la_ssize_t count = archive_read_data(m_zip.get(), buffer, size);
    if (count < 0) fail();
    return count;
}

void ZipReader::fail() const
{
    const char* cause = archive_error_string(m_zip.get());
    raise<ValueError>("%s", cause ? cause : "the zip file is damaged");
}

} // namespace Korvex
