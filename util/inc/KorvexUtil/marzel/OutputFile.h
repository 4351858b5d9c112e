#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace marzel {

/// The name in the same folder under which the file `path` is written until it is complete.
std::string unfinished_name(const std::string& path);

/// Every name that an output has on the disk: its own, and the unfinished one that it has until then.
std::array<std::string, 2> names_of_output(const std::string& path);

/// What keeps an output from taking the name `path`. Only a file or a link may be replaced, or a name that
/// nothing has taken; never a folder, nor anything else that is no file, such as a device or a pipe.
enum class Refusal {
    none,
    folder,
    no_file,
    unknown, ///< the name cannot be looked at, for want of permission for one; writing it will tell why
};
Refusal refusal_to_replace(const std::string& path);

/// A file that remembers its first failure, since the libraries that write to it cannot be relied on to pass
/// one on.
///
/// It is written under `unfinished_name(path)` in the same folder, and renamed to `path` when it closes
/// without a failure; destroyed unclosed, it is deleted. So a reader never meets half a file under the name,
/// whatever was there before is replaced only by a whole one, and a symbolic link of that name is replaced
/// rather than written through. A folder, device or pipe of that name is never replaced: that is a failure.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    ~OutputFile()
    {
        abandon();
        close();
    }

    /// Claims room on the disk for the file to grow to `size`; closing gives back what was not used. Without
    /// room it throws as `check` does, but the file stays good.
    void reserve(std::size_t size, const std::string& context);

    /// Does nothing after a failure.
    void write(const void* data, std::size_t size) noexcept;

    /// How much was written.
    std::size_t size() const { return m_size; }

    /// Reads back what was written; false when that fails.
    bool read_back(std::size_t offset, std::span<char> bytes) const noexcept;

    /// Puts what was written so far, followed by `ending`, under the file's name in one step, while writing
    /// goes on after what was written. The cost is that of `ending` and of what was written since the last
    /// time. False, with nothing changed under the name, when the disk or the file system does not allow it.
    bool publish(std::span<const char> ending) noexcept;

    /// Makes `close` delete the file instead of putting it in place; what was published stays.
    void abandon() noexcept { m_abandoned = true; }
    void close() noexcept;

    /// Throws the runtime error "<context>: <cause>" once opening, writing, closing or renaming has failed.
    void check(const std::string& context) const;

private:
    /// Writes `ending` after what was written, and makes it the end of the file.
    bool end_with(std::span<const char> ending) const noexcept;
    /// Gives the file being written its name: the first time by renaming it, later by swapping it with the
    /// file published before.
    bool put_under_name() const noexcept;
    /// Makes the file that had the name before, or a new one the first time, the file being written, and
    /// copies into it what the published one has beyond it.
    bool catch_up_file_behind() noexcept;

    std::string m_path;
    std::string m_unfinished;
    int m_descriptor = -1;            ///< the file under the unfinished name
    int m_published = -1;             ///< the file under the name, once there is one: a part, and its ending
    std::size_t m_size = 0;           ///< written
    std::size_t m_published_size = 0; ///< of that, in the published file
    int m_errno = 0;
    std::size_t m_reserved = 0;
    bool m_abandoned = false;
};

} // namespace marzel
