#include "KorvexUtil/marzel/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marzel {

namespace {

/// Stands for the failure to replace what is no regular file.
constexpr int not_a_file = -1;

/// The failure that writing under the name `path` meets in what has it, or 0 for none: a name that cannot
/// be looked at fails only as it is written, with the cause that the system gives then.
int failure_to_replace(const std::string& path)
{
    switch (refusal_to_replace(path)) {
    case Refusal::folder: return EISDIR;
    case Refusal::no_file: return not_a_file;
    case Refusal::none:
    case Refusal::unknown: return 0;
    }
    return 0;
}

/// A new file, never one that a link leads to: whatever had the name before is removed first.
int create_afresh(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); // read back to publish
}

bool write_all(int descriptor, const char* data, std::size_t size, off_t offset) noexcept
{
    while (size > 0) {
        const ssize_t written = pwrite(descriptor, data, size, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

/// Copies the bytes [begin, end) of one file to the same place in another, within the kernel where it can.
bool copy_range(int from, int to, std::size_t begin, std::size_t end) noexcept
{
    auto in = static_cast<loff_t>(begin), out = static_cast<loff_t>(begin);
    while (in < static_cast<loff_t>(end)) {
        const ssize_t copied = copy_file_range(from, &in, to, &out, end - in, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied > 0) continue;
        if (copied == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return false;
        std::vector<char> buffer(1 << 20); // the plain way, for file systems that cannot do it
        for (; in < static_cast<loff_t>(end); in += static_cast<loff_t>(buffer.size())) {
            const std::size_t size = std::min(buffer.size(), end - in);
            if (pread(from, buffer.data(), size, in) != static_cast<ssize_t>(size) ||
                !write_all(to, buffer.data(), size, in))
                return false;
        }
    }
    return true;
}

} // namespace

std::string unfinished_name(const std::string& path)
{
    return path + ".part";
}

std::array<std::string, 2> names_of_output(const std::string& path)
{
    return {path, unfinished_name(path)};
}

Refusal refusal_to_replace(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Refusal::none : Refusal::unknown;
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return Refusal::none;
    return S_ISDIR(status.st_mode) ? Refusal::folder : Refusal::no_file;
}

OutputFile::OutputFile(const std::string& path)
    : m_path(path), m_unfinished(unfinished_name(path)), m_errno(failure_to_replace(m_path))
{
    if (m_errno == 0) m_errno = failure_to_replace(m_unfinished);
    if (m_errno == 0) m_descriptor = create_afresh(m_unfinished);
    if (m_errno == 0 && m_descriptor < 0) m_errno = errno;
}

void OutputFile::reserve(std::size_t size, const std::string& context)
{
    if (m_descriptor < 0 || size <= m_reserved) return;
    const int error =
        posix_fallocate(m_descriptor, static_cast<off_t>(m_reserved), static_cast<off_t>(size - m_reserved));
    const bool lacks_room = error == ENOSPC || error == EDQUOT || error == EFBIG;
    if (error != 0 && !lacks_room) return; // some file systems have no room to claim

    m_reserved = size; // even a claim that failed may have lengthened the file
    if (lacks_room) throw std::system_error(error, std::generic_category(), context);
}

void OutputFile::write(const void* data, std::size_t size) noexcept
{
    if (m_descriptor < 0 || m_errno != 0) return;
    if (!write_all(m_descriptor, static_cast<const char*>(data), size, static_cast<off_t>(m_size)))
        m_errno = errno != 0 ? errno : EIO;
    else
        m_size += size;
}

bool OutputFile::read_back(std::size_t offset, std::span<char> bytes) const noexcept
{
    return pread(m_descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
}

bool OutputFile::publish(std::span<const char> ending) noexcept
{
    // The file being written becomes the published one, and the one published before, brought up to date,
    // takes its place; the ending is written over as writing goes on.
    if (!end_with(ending) || failure_to_replace(m_path) != 0) return false;
    m_reserved = m_size; // the room claimed beyond the ending is given back
    if (!put_under_name()) return false;
    if (!catch_up_file_behind()) m_errno = errno != 0 ? errno : EIO;
    return true;
}

bool OutputFile::end_with(std::span<const char> ending) const noexcept
{
    return m_descriptor >= 0 && m_errno == 0 &&
           write_all(m_descriptor, ending.data(), ending.size(), static_cast<off_t>(m_size)) &&
           ftruncate(m_descriptor, static_cast<off_t>(m_size + ending.size())) == 0;
}

bool OutputFile::put_under_name() const noexcept
{
    // Swapped in one step, so that a reader finds one whole file or the other under the name.
    if (m_published >= 0)
        return renameat2(AT_FDCWD, m_unfinished.c_str(), AT_FDCWD, m_path.c_str(), RENAME_EXCHANGE) == 0;
    return std::rename(m_unfinished.c_str(), m_path.c_str()) == 0;
}

bool OutputFile::catch_up_file_behind() noexcept
{
    const int written = m_descriptor;
    const int behind = m_published >= 0 ? m_published : create_afresh(m_unfinished);
    m_published = written;
    m_descriptor = behind;
    const std::size_t common = std::exchange(m_published_size, m_size);
    return behind >= 0 && ftruncate(behind, static_cast<off_t>(common)) == 0 &&
           copy_range(written, behind, common, m_size);
}

void OutputFile::close() noexcept
{
    if (m_descriptor >= 0) {
        if (ftruncate(m_descriptor, static_cast<off_t>(m_size)) != 0 && m_errno == 0) m_errno = errno;
        if (::close(std::exchange(m_descriptor, -1)) != 0 && m_errno == 0) m_errno = errno;
        if (m_errno == 0 && !m_abandoned) m_errno = failure_to_replace(m_path);
        if (m_errno == 0 && !m_abandoned && std::rename(m_unfinished.c_str(), m_path.c_str()) != 0)
            m_errno = errno;
        if (m_errno != 0 || m_abandoned) unlink(m_unfinished.c_str());
    }
    if (m_published >= 0) ::close(std::exchange(m_published, -1));
}

void OutputFile::check(const std::string& context) const
{
    if (m_errno == not_a_file) throw std::runtime_error(context + ": that name is taken by what is no file");
    if (m_errno != 0) throw std::system_error(m_errno, std::generic_category(), context);
}

} // namespace marzel
