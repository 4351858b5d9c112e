#include "KorvexUtil/Configuration.h"

#include <algorithm>

namespace Korvex {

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

template <>
std::vector<std::string> get(const Configuration& cfg, const std::string& dotpath,
                             const std::vector<std::string>& /*def*/)
{
    std::vector<std::string> strings;
    for (const Configuration& element : branch(cfg, dotpath))
        strings.push_back(element.asString());
    return strings;
}

} // namespace Korvex
