#include "archives/ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace marzel {
namespace {

constexpr std::uint32_t local_header_mark = 0x04034b50, descriptor_mark = 0x08074b50,
                        directory_mark = 0x02014b50, end_mark = 0x06054b50;
constexpr std::size_t local_header_size = 30, descriptor_size = 16, end_record_size = 22;
constexpr std::uint16_t sizes_follow_data = 1 << 3; ///< a flag: the descriptor after the data holds them

/// The plain format counts entries in 16 bits and bytes in 32.
constexpr std::uint64_t plain_limit = 0xFFFF'FFFF;
constexpr std::size_t plain_entry_limit = 0xFFFF;

std::uint32_t number_at(std::span<const char> bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put_number(std::string& bytes, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i, value >>= 8)
        bytes += static_cast<char>(value & 0xFF);
}

/// The end record of a directory that follows the entries.
std::string end_record(std::size_t entries, std::size_t directory_size, std::size_t directory_offset)
{
    std::string record;
    put_number(record, end_mark, 4);
    put_number(record, 0, 4); // this is disk 0, and the directory begins on it
    put_number(record, entries, 2);
    put_number(record, entries, 2);
    put_number(record, directory_size, 4);
    put_number(record, directory_offset, 4);
    put_number(record, 0, 2); // no comment
    return record;
}

/// libarchive never hears of a failure, after which it would not free its buffers; the file keeps it for us.
la_ssize_t write_block(archive*, void* file, const void* data, std::size_t size)
{
    static_cast<OutputFile*>(file)->write(data, size);
    return static_cast<la_ssize_t>(size);
}

} // namespace

ZipWriter::ZipWriter(std::string path, Packing packing)
    : m_path(std::move(path)), m_file(m_path), m_zip(archive_write_new(), archive_write_free)
{
    archive* zip = m_zip.get();
    const char* options = packing == Packing::stored ? "zip:compression=store"
                                                     : "zip:compression=deflate,zip:compression-level=1";
    // Unblocked, each entry is in the file once it is finished, and can be published.
    check(archive_write_set_format_zip(zip) == ARCHIVE_OK &&
              archive_write_set_options(zip, options) == ARCHIVE_OK &&
              archive_write_set_bytes_per_block(zip, 0) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(zip, 1) == ARCHIVE_OK &&
              archive_write_open(zip, &m_file, nullptr, write_block, nullptr) == ARCHIVE_OK,
          "failed to initialize miniz writing to " + m_path);
}

void ZipWriter::add(const std::string& name, std::span<const char> body)
{
    // An entry without a time gets the earliest that zip can express, 1980-01-01, in every time zone.
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                         archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_mode(entry.get(), AE_IFREG | 0644);
    archive_entry_set_size(entry.get(), std::ssize(body));

    const std::string context = "failed to write " + name + " to " + m_path;
    make_room(name, body.size(), context);
    const std::size_t begin = m_file.size();
    check(archive_write_header(m_zip.get(), entry.get()) == ARCHIVE_OK, context);
    while (!body.empty()) { // one call takes at most 2 GB
        const la_ssize_t written = archive_write_data(m_zip.get(), body.data(), body.size());
        check(written > 0, context);
        body = body.subspan(written);
    }
    check(archive_write_finish_entry(m_zip.get()) == ARCHIVE_OK, context);
    describe_entry(begin);
}

/// Adds the record of the entry that was just finished, from its own header and descriptor, to the
/// directory of a published copy.
void ZipWriter::describe_entry(std::size_t begin)
{
    const std::size_t end = m_file.size();
    std::array<char, local_header_size> header{};
    m_publishable = m_publishable && end < plain_limit && m_entries + 1 < plain_entry_limit &&
                    m_file.read_back(begin, header) && number_at(header, 0, 4) == local_header_mark;
    if (!m_publishable) return;

    const std::uint16_t flags = number_at(header, 6, 2);
    const std::size_t name_size = number_at(header, 26, 2), extra_size = number_at(header, 28, 2);
    std::string name(name_size, '\0');
    std::array<char, descriptor_size> descriptor{};
    std::copy_n(header.begin() + 14, 12, descriptor.begin() + 4); // the checksum and the two sizes
    const bool sizes_follow = (flags & sizes_follow_data) != 0;
    m_publishable = m_file.read_back(begin + local_header_size, name) &&
                    (!sizes_follow || (m_file.read_back(end - descriptor_size, descriptor) &&
                                       number_at(descriptor, 0, 4) == descriptor_mark));
    const std::size_t data_end =
        begin + local_header_size + name_size + extra_size + number_at(descriptor, 8, 4);
    m_publishable = m_publishable && data_end + (sizes_follow ? descriptor_size : 0) == end;
    if (!m_publishable) return; // a descriptor of 64-bit sizes, for one

    std::string& record = m_directory;
    put_number(record, directory_mark, 4);
    put_number(record, 3 << 8 | number_at(header, 4, 2), 2); // made on Unix, in the version it needs
    record.append(header.begin() + 4, header.begin() + 14);  // version needed, flags, method, time, date
    record.append(descriptor.begin() + 4, descriptor.end());
    put_number(record, name_size, 2);
    put_number(record, 0, 8); // no extra fields and no comment; disk 0, no text
    put_number(record, (AE_IFREG | 0644) << 16, 4);
    put_number(record, begin, 4);
    record += name;
    ++m_entries;
}

void ZipWriter::publish()
{
    if (!m_publishable) return;
    // Measured before it is built, since an event too small to publish must not cost a copy of the directory.
    if (m_file.size() - m_published_size < m_directory.size() + end_record_size) return;
    const std::string ending = m_directory + end_record(m_entries, m_directory.size(), m_file.size());
    if (m_file.publish(ending)) m_published_size = m_file.size();
    m_file.check("failed to write " + m_path); // bringing the file behind up to date may have failed
}

void ZipWriter::make_room(const std::string& name, std::size_t size, const std::string& context)
{
    constexpr std::size_t record = 256; // more than any header or end record takes, a name aside
    const std::size_t header = record + name.size();
    const std::size_t body = size + size / 1000; // deflating lengthens noise a little
    const auto written = static_cast<std::size_t>(archive_filter_bytes(m_zip.get(), 0));
    m_directory_room += header;
    m_file.reserve(written + header + body + m_directory_room + record, context);
}

void ZipWriter::finish()
{
    const bool closed = archive_write_close(m_zip.get()) == ARCHIVE_OK;
    m_file.close();
    check(closed, "failed to write " + m_path);
}

void ZipWriter::check(bool succeeded, const std::string& context) const
{
    m_file.check(context);
    if (succeeded) return;
    const char* cause = archive_error_string(m_zip.get());
    throw std::runtime_error(cause ? context + ": " + cause : context);
}

} // namespace marzel
