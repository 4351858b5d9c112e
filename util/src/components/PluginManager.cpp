#include "KorvexUtil/PluginManager.h"

#include "KorvexUtil/Exceptions.h"

#include <filesystem>

#include <dlfcn.h>

namespace Korvex {

namespace {

/// The file beside this library if there is one, else the bare name, which the dynamic loader searches for.
std::filesystem::path locate(const std::string& file)
{
    static const char inside_this_library = 0;
    Dl_info self{};
    if (!dladdr(&inside_this_library, &self)) return file;

    const auto beside = std::filesystem::path(self.dli_fname).parent_path() / file;
    std::error_code unreadable;
    return std::filesystem::exists(beside, unreadable) ? beside : std::filesystem::path(file);
}

} // namespace

bool Plugin::contains(const std::string& symbol) const
{
    // A symbol may have a null address, so only the loader's error state tells that it is missing.
    dlerror();
    return raw(symbol) || !dlerror();
}

void* Plugin::raw(const std::string& symbol) const
{
    return dlsym(m_handle, symbol.c_str());
}

PluginManager& PluginManager::instance()
{
    static PluginManager manager;
    return manager;
}

const Plugin& PluginManager::add(const std::string& name)
{
    if (const auto loaded = m_plugins.find(name); loaded != m_plugins.end()) return loaded->second;

    void* handle = dlopen(locate("lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) raise<ValueError>("cannot load plug-in \"%s\": %s", name, std::string(dlerror()));
    return m_plugins.emplace(name, Plugin(handle)).first->second;
}

const Plugin* PluginManager::find(const std::string& symbol) const
{
    for (const auto& [name, plugin] : m_plugins) {
        if (plugin.contains(symbol)) return &plugin;
    }
    return nullptr;
}

} // namespace Korvex
