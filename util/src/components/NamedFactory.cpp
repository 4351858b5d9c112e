/*
 * Creates or finds named instances of a class given only by its name. `untyped_instance` gets the
 * factory from `lookup_factory`, which tries the factories already filed and then the loaded
 * plug-ins, and files what a plug-in returns for the next call. Problems go to the "factory" log;
 * they also become a `FactoryException` unless the caller accepts null.
 */
#include "KorvexUtil/NamedFactory.h"

#include "KorvexUtil/Logging.h"
#include "KorvexUtil/PluginManager.h"
#include "KorvexUtil/Type.h"

#include <iostream>

namespace Korvex {

namespace {

Log::logptr_t log()
{
    return Log::logger("factory");
}

[[noreturn]] void fail(const std::string& message)
{
    log()->error("{}", message);
    raise<FactoryException>("%s", message);
}

[[noreturn]] void fail_no_factory(const std::string& classname, const std::string& instname)
{
    log()->error("no factory for class \"{}\" (instance \"{}\")", classname, instname);
    std::cerr << "Korvex::NamedFactory: no factory for class \"" << classname << "\", (instance \""
              << instname << "\"\n";
    raise<FactoryException>("No factory for class %s", classname);
}

// For the class "Foo" this looks for the symbol "make_Foo_factory". It searches only plug-ins that
// are loaded already and loads none itself. Each failure is logged and gives null.
INamedFactory* factory_from_plugins(const std::string& classname)
{
    const std::string symbol = "make_" + classname + "_factory";
    const Plugin* plugin = PluginManager::instance().find(symbol);
    if (!plugin) {
        log()->error("no plugin for \"{}\"", classname);
        return nullptr;
    }
    // The symbol must be a function without arguments. Its `void*` must have been made from an
    // `INamedFactory*`, because the cast back from `void*` adjusts no address for a derived class.
    const auto maker = reinterpret_cast<void* (*)()>(plugin->raw(symbol));
    if (!maker) {
        log()->error("no factory maker symbol for \"{}\"", classname);
        return nullptr;
    }
    auto* factory = static_cast<INamedFactory*>(maker());
    if (!factory) log()->error("no factory for \"{}\"", classname);
    return factory;
}

} // namespace

std::size_t NamedFactoryRegistryBase::hello(const std::string& classname)
{
    m_known_types.insert(classname);
    return m_known_types.size();
}

bool NamedFactoryRegistryBase::associate(const std::string& classname, INamedFactory* factory)
{
    // A later factory for the same class replaces the earlier one, which is not deleted here.
    m_lookup[classname] = factory;
    return true;
}

INamedFactory* NamedFactoryRegistryBase::lookup_factory(const std::string& classname)
{
    if (classname.empty()) {
        log()->error("no class name given for type \"{}\"", demangle(m_interface.name()));
        return nullptr;
    }
    if (const auto filed = m_lookup.find(classname); filed != m_lookup.end()) return filed->second;

    INamedFactory* factory = factory_from_plugins(classname);
    // A failure is not filed, so a later call searches again and can succeed once the right
    // plug-in is loaded.
    if (factory) associate(classname, factory);
    return factory;
}

Interface::pointer NamedFactoryRegistryBase::untyped_instance(const std::string& classname,
                                                              const std::string& instname, bool create,
                                                              bool nullok)
{
    INamedFactory* factory = lookup_factory(classname);
    if (!factory) {
        // `nullok` covers both a missing factory and a null instance, though the lookup has logged
        // its error by then.
        if (nullok) return nullptr;
        fail_no_factory(classname, instname);
    }
    Interface::pointer instance = create ? factory->create(instname) : factory->find(instname);
    if (instance || nullok) return instance;
    fail(String::format("NamedFactory: Failed to %s instance \"%s\" of class \"%s\"",
                        create ? "create" : "find", instname, classname));
}

void NamedFactoryRegistryBase::fail_cast(const std::string& classname, const std::string& instname,
                                         const std::type_info& wanted)
{
    fail(String::format("NamedFactory: Failed to cast instance: %s of class %s c++ type: %s to %s", instname,
                        classname, demangle(typeid(Interface::pointer).name()), demangle(wanted.name())));
}

} // namespace Korvex
