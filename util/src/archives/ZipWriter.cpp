#include "archives/ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace marzel {
namespace {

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
    check(archive_write_set_format_zip(zip) == ARCHIVE_OK &&
              archive_write_set_options(zip, options) == ARCHIVE_OK &&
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
    check(archive_write_header(m_zip.get(), entry.get()) == ARCHIVE_OK, context);
    while (!body.empty()) { // one call takes at most 2 GB
        const la_ssize_t written = archive_write_data(m_zip.get(), body.data(), body.size());
        check(written > 0, context);
        body = body.subspan(written);
    }
    check(archive_write_finish_entry(m_zip.get()) == ARCHIVE_OK, context);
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
