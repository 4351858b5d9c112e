#include "archives/OutputFile.h"

#include <cerrno>
#include <system_error>

namespace marzel {

OutputFile::OutputFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wbe"), std::fclose)
{
    if (m_file)
        std::setbuf(m_file.get(), nullptr); // our writers bring whole blocks, and learn of a failure at once
    else
        m_errno = errno;
}

void OutputFile::write(const void* data, std::size_t size) noexcept
{
    if (m_file && m_errno == 0 && std::fwrite(data, 1, size, m_file.get()) != size) m_errno = errno;
}

void OutputFile::close() noexcept
{
    if (m_file && std::fclose(m_file.release()) != 0 && m_errno == 0) m_errno = errno;
}

void OutputFile::check(const std::string& context) const
{
    if (m_errno != 0) throw std::system_error(m_errno, std::generic_category(), context);
}

} // namespace marzel
