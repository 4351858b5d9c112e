#include "KorvexUtil/String.h"
#include "KorvexUtil/marzel/marzel.h"

#include <algorithm>
#include <ctime>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string_view>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace marzel {
namespace {

using Korvex::String::format;

static_assert(sizeof(Header) == 512);

/// As much of the text as fits; the rest of the field stays as it is.
void put_text(std::span<char> field, std::string_view text)
{
    text.copy(field.data(), field.size());
}

void put_number(std::span<char> field, long value)
{
    encode_null(field.data(), value, field.size());
}

std::string user_name()
{
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : "";
}

std::string group_name()
{
    const group* entry = getgrgid(getegid());
    return entry ? entry->gr_name : "";
}

/// The sum of all bytes, with the checksum's own counted as spaces. It always has a leading zero and an even
/// number of digits, so a large sum leaves no room for the terminator.
void put_checksum(TarHeader& header)
{
    header.chksum_.fill(' ');
    const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
    const long sum = std::accumulate(bytes, bytes + sizeof header, 0L);
    put_text(header.chksum_, sum < 0100000 ? format("%06o", sum) + '\0' : format("%08o", sum));
}

} // namespace

void encode_null(char* field, long value, std::size_t odigits)
{
    const std::string digits = format("%o", value);
    if (value < 0 || digits.size() >= odigits)
        throw std::runtime_error(format("the number %d does not fit a tar header", value));
    put_text({field, odigits}, std::string(odigits - 1 - digits.size(), '0') + digits + '\0');
}

void Header::init(const std::string& filename, long size, const params_t& attributes)
{
    if (filename.size() > name_.size()) throw std::runtime_error("the name does not fit a tar header");
    const auto number = [&](const std::string& key, long fallback) {
        return attributes.contains(key) ? lval(attributes, key) : fallback;
    };

    *this = {};
    put_text(name_, filename);
    put_number(mode_, number("mode", 0644));
    put_number(uid_, number("uid", geteuid()));
    put_number(gid_, number("gid", getegid()));
    put_number(size_, size);
    put_number(mtime_, number("mtime", std::time(nullptr)));
    typeflag_ = '0';
    put_text(magic_, "ustar "); // with the version, GNU tar's form
    put_text(version_, " ");
    put_text(uname_, attributes.contains("uname") ? attributes.at("uname") : user_name());
    put_text(gname_, attributes.contains("gname") ? attributes.at("gname") : group_name());
    put_checksum(*this);
}

Header make_header(const params_t& params)
{
    Header header;
    header.init(params.contains("name") ? params.at("name") : "", lval(params, "body"), params);
    return header;
}

} // namespace marzel
