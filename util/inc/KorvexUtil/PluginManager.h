#pragma once

#include <map>
#include <string>

namespace Korvex {

/// A loaded shared library. It is never unloaded, since its components live until the process ends.
class Plugin {
public:
    explicit Plugin(void* handle) : m_handle(handle) {}

    bool contains(const std::string& symbol) const;

    /// The symbol's address, or null.
    void* raw(const std::string& symbol) const;

private:
    void* m_handle;
};

/// The plug-ins of the process.
class PluginManager {
public:
    static PluginManager& instance();

    /// Loads the plug-in `name`, once: the library `lib<name>.so` beside the toolkit's own, or else wherever
    /// the dynamic loader finds it. A library that cannot be loaded is a `ValueError`.
    const Plugin& add(const std::string& name);

    /// The first plug-in, in order of name, that holds the symbol, or null.
    const Plugin* find(const std::string& symbol) const;

private:
    PluginManager() = default;

    std::map<std::string, Plugin> m_plugins;
};

} // namespace Korvex
