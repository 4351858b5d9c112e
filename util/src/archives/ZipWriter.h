#pragma once

#include "KorvexUtil/marzel/Archive.h"
#include "KorvexUtil/marzel/OutputFile.h"

#include <memory>
#include <span>
#include <string>

struct archive;

namespace marzel {

/// A zip file whose bytes depend on its entries' names and bodies alone. Failures are runtime errors.
///
/// A zip file is unreadable without the directory at its end. So an entry is begun only when the disk has
/// room for both, and a full disk leaves a readable file of the entries before.
class ZipWriter {
public:
    ZipWriter(std::string path, Packing packing);
    ZipWriter(const ZipWriter&) = delete;

    void add(const std::string& name, std::span<const char> body);

    /// Makes the entries so far readable under the file's name, while more may follow. It does so when
    /// what came since outweighs the directory that it takes, so that the cost stays in proportion to the
    /// entries; and only while offsets and counts fit the plain zip format.
    void publish();

    /// Writes the central directory and closes the file.
    void finish();

    /// Makes `finish` delete the file.
    void abandon() noexcept { m_file.abandon(); }

private:
    void make_room(const std::string& name, std::size_t size, const std::string& context);
    void describe_entry(std::size_t begin);
    void check(bool succeeded, const std::string& context) const;

    std::string m_path;
    OutputFile m_file;
    std::unique_ptr<archive, int (*)(archive*)> m_zip;
    std::size_t m_directory_room = 0;

    /// The directory of the entries so far, as a published copy ends with it; empty once it cannot be.
    std::string m_directory;
    std::size_t m_entries = 0;
    bool m_publishable = true;
    std::size_t m_published_size = 0;
};

} // namespace marzel
