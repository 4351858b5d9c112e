#pragma once

#include "KorvexUtil/marzel/Archive.h"
#include "archives/OutputFile.h"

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

    /// Writes the central directory and closes the file.
    void finish();

private:
    void make_room(const std::string& name, std::size_t size, const std::string& context);
    void check(bool succeeded, const std::string& context) const;

    std::string m_path;
    OutputFile m_file;
    std::unique_ptr<archive, int (*)(archive*)> m_zip;
    std::size_t m_directory_room = 0;
};

} // namespace marzel
