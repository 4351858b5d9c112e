#pragma once

#include "KorvexUtil/marzel/Archive.h"
#include "archives/OutputFile.h"

#include <memory>
#include <span>
#include <string>

struct archive;

namespace marzel {

/// A zip file whose bytes depend on its entries' names and bodies alone. Failures are runtime errors.
class ZipWriter {
public:
    ZipWriter(std::string path, Packing packing);
    ZipWriter(const ZipWriter&) = delete;

    void add(const std::string& name, std::span<const char> body);

    /// Writes the central directory and closes the file.
    void finish();

private:
    void check(bool succeeded, const std::string& context) const;

    std::string m_path;
    OutputFile m_file;
    std::unique_ptr<archive, int (*)(archive*)> m_zip;
};

} // namespace marzel
