#include "archives/OutputFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace marzel {

OutputFile::OutputFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wbe"), std::fclose)
{
    if (m_file)
        std::setbuf(m_file.get(), nullptr); // our writers bring whole blocks, and learn of a failure at once
    else
        m_errno = errno;
}

void OutputFile::reserve(std::size_t size, const std::string& context)
{
    if (!m_file || size <= m_reserved) return;
    const int error = posix_fallocate(fileno(m_file.get()), static_cast<off_t>(m_reserved),
                                      static_cast<off_t>(size - m_reserved));
    const bool lacks_room = error == ENOSPC || error == EDQUOT || error == EFBIG;
    if (error != 0 && !lacks_room) return; // a pipe or a device, for one, has no room to claim

    m_reserved = size; // even a claim that failed may have lengthened the file
    if (lacks_room) throw std::system_error(error, std::generic_category(), context);
}

void OutputFile::write(const void* data, std::size_t size) noexcept
{
    if (m_file && m_errno == 0 && std::fwrite(data, 1, size, m_file.get()) != size) m_errno = errno;
}

void OutputFile::close() noexcept
{
    if (!m_file) return;
    if (m_reserved > 0 && ftruncate(fileno(m_file.get()), ftello(m_file.get())) != 0 && m_errno == 0)
        m_errno = errno;
    if (std::fclose(m_file.release()) != 0 && m_errno == 0) m_errno = errno;
}

void OutputFile::check(const std::string& context) const
{
    if (m_errno != 0) throw std::system_error(m_errno, std::generic_category(), context);
}

} // namespace marzel
