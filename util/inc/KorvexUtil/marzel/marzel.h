#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// The member protocol, which carries the members of an archive in one byte stream, and their tar headers.
///
/// A member is the line "name <path>", any of the lines "mode", "mtime", "uid", "gid", "uname" and "gname"
/// with their values, the line "body <length>" and then that many raw bytes. Numbers are decimal.
namespace marzel {

using params_t = std::map<std::string, std::string>;
using bytes_t = std::vector<char>;

/// A member's variables and its body.
using member_t = std::pair<params_t, bytes_t>;

/// Reads one member header and leaves `first` just behind it; of a repeated keyword the first value counts.
/// An incomplete header and a malformed one both give false.
bool parse_vars(bytes_t::const_iterator& first, bytes_t::const_iterator last, params_t& vars);

/// A variable as a decimal number; 0 when it is absent.
long lval(const params_t& params, const std::string& key);

/// Cuts a stream that arrives in arbitrary pieces into members.
class stream_parser {
public:
    void feed(const char* data, std::size_t size);

    /// Whether a header or a body could be completed. A body length that is no count is a runtime error.
    bool proc();

    /// Hands over the members completed so far.
    std::vector<member_t> collect() { return std::exchange(collected, {}); }

    /// A runtime error when the bytes processed so far do not end with a whole member.
    void require_no_leftover() const;

private:
    bool read_header();
    bool read_body();

    bytes_t buf;
    std::size_t consumed = 0; ///< leading bytes of `buf` that are dealt with
    params_t params;
    bytes_t body;
    std::size_t body_size = 0;
    enum { inhead, inbody } state = inhead;
    std::vector<member_t> collected;
};

/// The record in front of each member of a tar file.
struct TarHeader {
    std::array<char, 100> name_;
    std::array<char, 8> mode_;
    std::array<char, 8> uid_;
    std::array<char, 8> gid_;
    std::array<char, 12> size_;
    std::array<char, 12> mtime_;
    std::array<char, 8> chksum_;
    char typeflag_;
    std::array<char, 100> linkname_;
    std::array<char, 6> magic_;
    std::array<char, 2> version_;
    std::array<char, 32> uname_;
    std::array<char, 32> gname_;
    std::array<char, 8> devmajor_;
    std::array<char, 8> devminor_;
    std::array<char, 155> prefix_;
    std::array<char, 12> padding_;
};

struct Header : TarHeader {
    /// Describes a regular file that the effective user writes now, unless `attributes` say otherwise.
    /// A name or a number that does not fit its field is a runtime error.
    void init(const std::string& filename, long size, const params_t& attributes = {});
};

/// Fills a field of `odigits` bytes with an octal number and a NUL; a runtime error when it does not fit.
void encode_null(char* field, long value, std::size_t odigits);

Header make_header(const params_t& params);

} // namespace marzel
