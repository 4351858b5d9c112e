#include "KorvexUtil/marzel/Archive.h"

#include "KorvexUtil/marzel/marzel_boost.h"
#include "archives/ZipWriter.h"

#include <stdexcept>

namespace marzel {
namespace {

/// Keeps the clock and the user out of tar headers. The time is 1980-01-01, as in zip files.
constexpr std::string_view fixed_attributes = "mtime 315532800\nuid 0\ngid 0\nuname root\ngname root\n";

/// A line break would end the name early and let its remainder pose as header lines.
bool is_member_name(const std::string& name)
{
    return !name.empty() && name.find('\n') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

struct Archive::Chain : boost::iostreams::filtering_ostream {
    std::shared_ptr<ZipWriter> zip; ///< the end of a chain that writes a zip file, which can be published
};

Archive::Archive(std::string path, Partial partial, std::unique_ptr<Chain> chain)
    : m_path(std::move(path)), m_partial(partial), m_chain(std::move(chain))
{
}

Archive::Archive(const std::string& path, int level, Partial partial)
    : Archive(path, partial, std::make_unique<Chain>())
{
    m_chain->zip = output_filters(*m_chain, path, level);
}

Archive Archive::zip(const std::string& path, Packing packing, Partial partial)
{
    auto chain = std::make_unique<Chain>();
    chain->zip = zip_output(*chain, path, packing);
    return {path, partial, std::move(chain)};
}

Archive::Archive(Archive&&) noexcept = default;

Archive& Archive::operator=(Archive&& other) noexcept
{
    if (this != &other) {
        give_up();
        m_path = std::move(other.m_path);
        m_partial = other.m_partial;
        m_chain = std::move(other.m_chain);
    }
    return *this;
}

Archive::~Archive()
{
    give_up(); // the chain then completes the archive as it goes
}

void Archive::give_up() noexcept
{
    if (m_chain && m_partial == Partial::dropped) abandon_output(*m_chain);
}

void Archive::write(const std::string& name, std::initializer_list<std::string_view> pieces)
{
    if (!is_member_name(name))
        throw std::runtime_error("failed to write " + m_path + ": a member's name must be one line of text");
    if (!m_chain)
        throw std::runtime_error("failed to write " + name + " to " + m_path + ": the archive is closed");

    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    try {
        *m_chain << "name " << name << '\n' << fixed_attributes << "body " << std::to_string(size) << '\n';
        for (const std::string_view piece : pieces)
            *m_chain << piece;
        m_chain->flush();
    } catch (const std::ios::failure&) {
        give_up();
        close(); // throws the cause, which the stream has dropped
        throw;
    }
}

void Archive::publish()
{
    if (m_chain && m_chain->zip) m_chain->zip->publish();
}

void Archive::close()
{
    if (const std::unique_ptr<Chain> chain = std::move(m_chain)) chain->pop();
}

} // namespace marzel
