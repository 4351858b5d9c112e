/*
 * Cuts a byte stream into archive members. The caller feeds a piece and then repeats proc(), which
 * alternates between reading a header and a body, until it gives false. Completed members wait in
 * `collected`, and require_no_leftover() tells at the end of the stream whether it broke off
 * inside a member.
 */
#include "KorvexUtil/marzel/marzel.h"

#include <boost/fusion/include/std_pair.hpp>
#include <boost/spirit/include/qi.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace marzel {
namespace {

namespace qi = boost::spirit::qi;
using iterator_t = bytes_t::const_iterator;

struct parser : qi::grammar<iterator_t, params_t()> {
    parser() : base_type(header)
    {
        header = ini >> *opt >> fin;
        ini = qi::string("name") >> ' ' >> value >> '\n';
        // The "body" line is no keyword, so it ends the repetition in `header`. An unknown keyword
        // ends it too, and then `fin` fails the whole header.
        opt = keyword >> ' ' >> value >> '\n';
        fin = qi::string("body") >> ' ' >> value >> '\n';
        keyword = qi::raw[qi::lit("mode") | "mtime" | "uid" | "gid" | "uname" | "gname"];
        // At least one character: a line with an empty value makes the header malformed.
        value = +~qi::char_('\n');
        BOOST_SPIRIT_DEBUG_NODES((header)(ini)(opt)(fin)(keyword)(value)) // names each rule after its field
    }

    qi::rule<iterator_t, params_t()> header;
    qi::rule<iterator_t, std::pair<std::string, std::string>()> ini, opt, fin;
    qi::rule<iterator_t, std::string()> keyword, value;
};

std::size_t body_length(const params_t& params)
{
    const std::string& text = params.at("body");
    char* end = nullptr;
    errno = 0;
    const long length = std::strtol(text.c_str(), &end, 10);
    // Refuses overflow through errno, a text such as "12x" because `end` stops before the x, and
    // negative lengths.
    if (errno != 0 || end != text.c_str() + text.size() || length < 0)
        throw std::runtime_error("member " + params.at("name") + " has the bad body length \"" + text + '"');
    return length;
}

/// A declared length is believed only this far before its bytes arrive.
constexpr std::size_t max_reserved = std::size_t{256} << 20;

} // namespace

bool parse_vars(iterator_t& first, iterator_t last, params_t& vars)
{
    return qi::parse(first, last, parser{}, vars);
}

long lval(const params_t& params, const std::string& key)
{
    const auto found = params.find(key);
    return found == params.end() ? 0 : std::strtol(found->second.c_str(), nullptr, 10);
}

void stream_parser::feed(const char* data, std::size_t size)
{
    // Bytes dealt with are dropped only here, so proc() can pass many small members without
    // shifting the buffer for each.
    buf.erase(buf.begin(), buf.begin() + std::exchange(consumed, 0));
    buf.insert(buf.end(), data, data + size);
}

bool stream_parser::proc()
{
    return state == inhead ? read_header() : read_body();
}

bool stream_parser::read_header()
{
    // A failed parse may leave variables behind, and the map would keep those over the new ones.
    params.clear();
    iterator_t position = buf.cbegin() + consumed;
    if (!parse_vars(position, buf.cend(), params)) return false;
    body_size = body_length(params);
    body.reserve(std::min(body_size, max_reserved));
    consumed = position - buf.cbegin();
    state = inbody;
    return true;
}

bool stream_parser::read_body()
{
    // With 4 of 10 bytes held and 9 waiting, this takes 6 and leaves 3 for the next header. An
    // empty body takes none, but still needs this call to be completed.
    const std::size_t count = std::min(body_size - body.size(), buf.size() - consumed);
    body.insert(body.end(), buf.begin() + consumed, buf.begin() + consumed + count);
    consumed += count;
    if (body.size() < body_size) return false;
    collected.emplace_back(std::exchange(params, {}), std::exchange(body, {}));
    state = inhead;
    return true;
}

void stream_parser::require_no_leftover() const
{
    if (state == inbody)
        throw std::runtime_error("member " + params.at("name") + " ends after " +
                                 std::to_string(body.size()) + " of its " + std::to_string(body_size) +
                                 " bytes");
    // A malformed header makes proc() give false just as an unfinished one does, so it comes to
    // light only here.
    if (consumed < buf.size())
        throw std::runtime_error("the last " + std::to_string(buf.size() - consumed) +
                                 " bytes begin with a malformed or unfinished member header");
}

} // namespace marzel
