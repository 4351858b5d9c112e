#include "KorvexUtil/Configuration.h"

#include "KorvexUtil/Exceptions.h"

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
    return text.size() <= max_length ? text : text.substr(0, max_length - 3) + "...";
}

} // namespace

const Configuration& branch(const Configuration& cfg, const std::string& dotpath)
{
    const Configuration* value = &cfg;
    for (std::size_t begin = 0; begin <= dotpath.size();) {
        if (!value->isObject()) return Configuration::nullSingleton();
        const std::size_t end = std::min(dotpath.find('.', begin), dotpath.size());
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
    const Configuration& list = branch(cfg, dotpath);
    for (auto element = list.begin(); element != list.end(); ++element) {
        strings.push_back(convert<std::string>(
            *element, list.isArray() ? String::format("\"%s\"[%d]", dotpath, element.index())
                                     : String::format("\"%s\".\"%s\"", dotpath, element.name())));
    }
    return strings;
}

double get_finite(const Configuration& cfg, const std::string& key, double def)
{
    const double value = get(cfg, key, def);
    if (!std::isfinite(value)) raise<ValueError>("\"%s\" must be a finite number, not %g", key, value);
    return value;
}

} // namespace Korvex
