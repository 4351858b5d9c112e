/*
 * Builds the chain of filters and the final sink behind an output stream, picking them from the
 * file name. For tar and zip names the stream carries members, which member_splitter cuts out of
 * the bytes and hands to a callback; for other names the bytes pass on unparsed. Data flows from
 * the tar writer through a compressor to the file, while a zip file has one sink that packs and
 * writes. The splitter throws its first failure again on close, so only closing the chain tells
 * whether everything was written.
 */
#include "KorvexUtil/marzel/OutputFile.h"
#include "KorvexUtil/marzel/marzel.h"
#include "KorvexUtil/marzel/marzel_boost.h"
#include "archives/ZipWriter.h"

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filter/gzip.hpp>

#include <exception>
#include <regex>
#include <stdexcept>

namespace marzel {
namespace {

namespace io = boost::iostreams;

constexpr std::streamsize buffer_size = 1 << 16;

/// Runs `action`, and puts `context` in front of the message of its runtime error.
template <typename Action>
auto in_context(const std::string& context, Action action)
{
    try {
        return action();
    } catch (const std::runtime_error& error) {
        // The new error is a plain runtime_error whatever was caught, so a std::system_error loses
        // its code here; exceptions of other kinds, such as std::bad_alloc, pass through
        // unchanged.
        throw std::runtime_error(context + ": " + error.what());
    }
}

/// Passes on each member of a stream as soon as it is whole. The first failure is final and is thrown again
/// at the end, because a stream buffer swallows the errors of its flushes and then offers the same bytes
/// anew.
class member_splitter {
public:
    explicit member_splitter(const std::string& path) : m_context("failed to write " + path) {}

    template <typename Emit>
    void feed(const char* data, std::streamsize count, Emit emit)
    {
        if (m_failure) std::rethrow_exception(m_failure);
        try {
            m_parser.feed(data, count);
            // One block of data may complete several members, hence the loop. Errors from `emit`
            // do not get this context, so an emitter has to add its own.
            while (in_context(m_context, [&] { return m_parser.proc(); }))
                for (const auto& [params, body] : m_parser.collect())
                    emit(params, body);
        } catch (...) {
            m_failure = std::current_exception();
            throw;
        }
    }

    // Belongs at the end of the stream: leftover bytes then mean a member that was cut short,
    // which `feed` cannot tell from one still arriving.
    void require_all_written() const
    {
        if (m_failure) std::rethrow_exception(m_failure);
        in_context(m_context, [&] { m_parser.require_no_leftover(); });
    }

private:
    std::string m_context;
    stream_parser m_parser;
    std::exception_ptr m_failure;
};

/// Turns members into tar records.
class tar_writer : public io::multichar_output_filter {
public:
    explicit tar_writer(const std::string& path) : m_path(path), m_members(path) {}

    template <typename Sink>
    std::streamsize write(Sink& sink, const char* data, std::streamsize count)
    {
        m_members.feed(data, count, [&](const params_t& params, const bytes_t& body) {
            const Header header = in_context("failed to write " + params.at("name") + " to " + m_path,
                                             [&] { return make_header(params); });
            io::write(sink, reinterpret_cast<const char*>(&header), record);
            io::write(sink, body.data(), std::ssize(body));
            // Bodies fill whole records of 512 bytes: 1000 bytes get (512 - 488) % 512 = 24 zeros,
            // and the outer remainder turns 512 into 0 for a body of 1024.
            io::write(sink, zeros.data(), (record - std::ssize(body) % record) % record);
        });
        // The whole block counts as taken, because the start of an incomplete member waits in the
        // parser for the next call.
        return count;
    }

    template <typename Sink>
    void close(Sink& sink)
    {
        io::write(sink, zeros.data(), std::ssize(zeros));
        m_members.require_all_written();
    }

private:
    static constexpr std::streamsize record = sizeof(Header);
    static constexpr std::array<char, 2 * record> zeros{}; ///< the end-of-archive marker, and padding

    std::string m_path;
    member_splitter m_members;
};

/// Turns members into the entries of a zip file.
class miniz_sink : public io::sink {
public:
    miniz_sink(const std::string& path, Packing packing)
        : m_members(path), m_zip(std::make_shared<ZipWriter>(path, packing))
    {
    }

    std::streamsize write(const char* data, std::streamsize count)
    {
        m_members.feed(data, count, [&](const params_t& params, const bytes_t& body) {
            m_zip->add(params.at("name"), body);
        });
        return count;
    }

    void close()
    {
        m_zip->finish();
        m_members.require_all_written();
    }

    void abandon() noexcept { m_zip->abandon(); }
    const std::shared_ptr<ZipWriter>& writer() const { return m_zip; }

private:
    member_splitter m_members;
    std::shared_ptr<ZipWriter> m_zip; ///< a chain copies its sink
};

/// Unlike Boost's own file sink, this one reports its failures.
class checked_file_sink : public io::sink {
public:
    explicit checked_file_sink(const std::string& path)
        : m_path(path), m_file(std::make_shared<OutputFile>(path))
    {
        // Thrown from the constructor, so a file that cannot be opened is reported before any data
        // enters the chain.
        m_file->check("failed to open " + m_path);
    }

    std::streamsize write(const char* data, std::streamsize count)
    {
        m_file->write(data, count);
        m_file->check("failed to write " + m_path);
        return count;
    }

    void close()
    {
        m_file->close();
        m_file->check("failed to write " + m_path);
    }

    void abandon() noexcept { m_file->abandon(); }

private:
    std::string m_path;
    std::shared_ptr<OutputFile> m_file;
};

void create_folder_of(const std::string& outname)
{
    // A bare file name has an empty parent and needs no folder. A link to a folder is accepted
    // too, since is_directory follows links.
    const boost::filesystem::path folder = boost::filesystem::path(outname).parent_path();
    if (!folder.empty() && !is_directory(folder)) create_directories(folder);
}

template <typename Sink, typename... Options>
Sink& end_chain(io::filtering_ostream& out, const std::string& outname, Options... options)
{
    // Comes before the push because checked_file_sink opens its file on construction, which needs
    // the folder.
    create_folder_of(outname);
    out.push(Sink(outname, options...), buffer_size);
    out.exceptions(std::ios::badbit); // or the stream would swallow the chain's errors
    // The chain holds a copy of the sink it was given, so the reference is to that copy, found by
    // its place at the end, and lasts no longer than the chain keeps it.
    return *out.component<Sink>(static_cast<int>(out.size()) - 1);
}

} // namespace

// Only the last part of the path counts, so a folder called runs.tar has no effect. The result is
// the writer of a zip file, or null for the other kinds; `level` matters to gzip and bzip2 alone.
std::shared_ptr<ZipWriter> output_filters(io::filtering_ostream& out, const std::string& outname, int level)
{
    const std::string filename = boost::filesystem::path(outname).filename().string();
    const auto has = [&](const std::string& alternatives) {
        // An ending counts after a dot or underscore if a word boundary follows it: data.tar.gz
        // has both tar and gz, data.target has neither.
        return std::regex_search(filename, std::regex("[_.](" + alternatives + ")\\b"));
    };
    const bool tar = has("tar|tar.gz|tgz|tar.bz2|tbz|tbz2|tar.xz|txz|tar.pixz|tix|tpxz");
    const bool gzip = has("gz|tgz");
    // At most one packing is chosen, with gzip before bzip2 before zip: a.zip.gz goes through gzip
    // and is not treated as a zip file.
    const bool bzip2 = !gzip && has("bz2|tbz|tbz2");
    const bool zip = !gzip && !bzip2 && has("zip|npz");

    if (tar && zip) throw std::runtime_error("the name " + outname + " asks for both tar and zip");
    if (zip) return zip_output(out, outname, Packing::deflated);
    // Data passes the filters in the order they are pushed, so records are made before they are
    // compressed. The sink must come last, as it completes the chain.
    if (tar) out.push(tar_writer(outname));
    if (gzip) out.push(io::gzip_compressor(level));
    // bzip2 takes the level as its block size in units of 100 kB, and the second number as its
    // work factor.
    if (bzip2) out.push(io::bzip2_compressor(io::bzip2_params(level, 30)));
    end_chain<checked_file_sink>(out, outname);
    return nullptr;
}

std::shared_ptr<ZipWriter> zip_output(io::filtering_ostream& out, const std::string& outname, Packing packing)
{
    return end_chain<miniz_sink>(out, outname, packing).writer();
}

// Has to run before the chain is closed, because closing is what gives a finished file its name.
void abandon_output(io::filtering_ostream& out) noexcept
{
    if (out.empty()) return;
    const int last = static_cast<int>(out.size()) - 1;
    // component() gives null for a sink of another type, so only the one that is there gets
    // abandoned.
    if (auto* const zip = out.component<miniz_sink>(last)) zip->abandon();
    if (auto* const file = out.component<checked_file_sink>(last)) file->abandon();
}

} // namespace marzel
