#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace marzel {

/// A file that remembers its first failure, since the libraries that write to it cannot be relied on to pass
/// one on.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    /// Claims room on the disk for the file to grow to `size`; closing gives back what was not used. Without
    /// room it throws as `check` does, but the file stays good.
    void reserve(std::size_t size, const std::string& context);

    /// Does nothing after a failure.
    void write(const void* data, std::size_t size) noexcept;
    void close() noexcept;

    /// Throws the runtime error "<context>: <cause>" once opening, writing or closing has failed.
    void check(const std::string& context) const;

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    int m_errno = 0;
    std::size_t m_reserved = 0;
};

} // namespace marzel
