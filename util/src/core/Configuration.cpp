/*
 * Looks up configuration values by dotted path and records which keys were asked for, so that the
 * unread ones can be reported. `branch` walks a path and hands its first key to `KeysRead::note`,
 * which passes it to the live recorders of that same object. `KeysRead::unknown` later compares
 * the object's members with the keys noted. A recorder must therefore exist before the values are
 * read.
 */
#include "KorvexUtil/Configuration.h"

#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Logging.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>

namespace Korvex {

namespace {

/// The value as it would stand in the job file, cut short where it would not fit on a line.
std::string shown(const Configuration& value)
{
    constexpr std::size_t max_length = 60;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const std::string text = Json::writeString(compact, value);
    // The dots count towards the limit: a text of 70 characters keeps its first 57 and ends up
    // with 60.
    return text.size() <= max_length ? text : text.substr(0, max_length - 3) + "...";
}

/// The recorders alive, innermost last. One thread configures.
std::vector<KeysRead*>& recorders()
{
    static std::vector<KeysRead*> alive;
    return alive;
}

} // namespace

KeysRead::KeysRead(const Configuration& object) : m_object(object)
{
    recorders().push_back(this);
}

KeysRead::~KeysRead()
{
    std::erase(recorders(), this);
}

void KeysRead::note(const Configuration& object, const std::string& key)
{
    for (KeysRead* recorder : recorders()) {
        // Objects are matched by address, not by content, so reading from a copy notes nothing.
        if (&recorder->m_object == &object &&
            std::ranges::find(recorder->m_known, key) == recorder->m_known.end())
            recorder->m_known.push_back(key);
    }
}

std::vector<std::string> KeysRead::unknown() const
{
    std::vector<std::string> unread;
    // jsoncpp refuses to give member names for an array or a plain value.
    if (!m_object.isObject()) return unread;
    for (const std::string& key : m_object.getMemberNames()) {
        if (std::ranges::find(m_known, key) == m_known.end()) unread.push_back(key);
    }
    return unread;
}

std::string KeysRead::describe(const std::string& key) const
{
    std::string known;
    for (const std::string& each : m_known)
        known += (known.empty() ? "\"" : ", \"") + each + "\"";
    return String::format("unknown key \"%s\", which is left unread; the keys known are %s", key,
                          known.empty() ? "none" : known);
}

void KeysRead::warn_of_unknown(spdlog::logger& log, const std::string& subject) const
{
    for (const std::string& key : unknown())
        log.warn("{}: {}", subject, describe(key));
}

void count_as_read(const Configuration& cfg, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        KeysRead::note(cfg, key);
}

const Configuration& branch(const Configuration& cfg, const std::string& dotpath)
{
    const Configuration* value = &cfg;
    // For "a.bc" the first round takes "a" and moves to 2; the second takes "bc" up to the size,
    // 4, and moves to 5, which ends the loop.
    for (std::size_t begin = 0; begin <= dotpath.size();) {
        // A missing key yields null, which is no object, so the rest of the path also ends in
        // null.
        if (!value->isObject()) return Configuration::nullSingleton();
        const std::size_t end = std::min(dotpath.find('.', begin), dotpath.size());
        // Only the first key belongs to `cfg` itself; deeper ones are members of other objects.
        if (begin == 0) KeysRead::note(cfg, dotpath.substr(0, end));
        value = &(*value)[dotpath.substr(begin, end - begin)];
        begin = end + 1;
    }
    return *value;
}

void detail::refuse_conversion(const std::string& where, const Configuration& value, const char* kind)
{
    throw Json::LogicError(String::format("%s must be %s, not %s", where, kind, shown(value)));
}

template <>
std::vector<std::string> get(const Configuration& cfg, const std::string& dotpath,
                             const std::vector<std::string>& /*def*/)
{
    std::vector<std::string> strings;
    // A missing list is null and has no elements, so the result is empty; the default plays no
    // part.
    const Configuration& list = branch(cfg, dotpath);
    for (auto element = list.begin(); element != list.end(); ++element) {
        // The place is spelled out for the error message: "files"[2] in an array, "files"."raw" in
        // an object.
        strings.push_back(convert<std::string>(
            *element, list.isArray() ? String::format("\"%s\"[%d]", dotpath, element.index())
                                     : String::format("\"%s\".\"%s\"", dotpath, element.name())));
    }
    return strings;
}

double get_finite(const Configuration& cfg, const std::string& key, double def)
{
    // The default passes through the same check, so it must be finite too.
    const double value = get(cfg, key, def);
    if (!std::isfinite(value)) raise<ValueError>("\"%s\" must be a finite number, not %g", key, value);
    return value;
}

} // namespace Korvex
