#pragma once

#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Interface.h"
#include "KorvexUtil/Singleton.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>

/// Components by name.
///
/// Each component class has one factory, which makes and keeps its named instances. Each interface has one
/// registry, which maps class names to factories; a class it has not met is fetched from the loaded plug-ins
/// through the exported function `make_<class>_factory`.
namespace Korvex {

/// A component could not be found or made.
struct FactoryException : virtual Exception {};

class INamedFactory : public virtual Interface {
public:
    /// The instance of that name, made (but not configured) when there is none yet.
    virtual Interface::pointer create(const std::string& name) = 0;
    Interface::pointer create() { return create(""); }

    /// The instance of that name, or null.
    virtual Interface::pointer find(const std::string& name) = 0;

    virtual void set_classname(const std::string& name) = 0;
    virtual const std::string& classname() const = 0;
};

template <typename Component>
class NamedFactory : public INamedFactory {
public:
    using INamedFactory::create;

    Interface::pointer create(const std::string& name) override
    {
        if (Interface::pointer kept = find(name)) return kept;
        return m_objects.emplace(name, std::make_shared<Component>()).first->second;
    }

    Interface::pointer find(const std::string& name) override
    {
        const auto kept = m_objects.find(name);
        return kept == m_objects.end() ? nullptr : kept->second;
    }

    void set_classname(const std::string& name) override { m_classname = name; }
    const std::string& classname() const override { return m_classname; }

private:
    std::unordered_map<std::string, Interface::pointer> m_objects;
    std::string m_classname;
};

/// All of a registry that does not depend on its interface.
class NamedFactoryRegistryBase {
public:
    /// Announces a class; returns the number of classes announced so far.
    std::size_t hello(const std::string& classname);
    const std::set<std::string>& known_types() const { return m_known_types; }

    /// Files a factory, in place of any earlier one of that class name.
    bool associate(const std::string& classname, INamedFactory* factory);

    /// The class's factory; null, with the reason in the log, when no plug-in provides it.
    INamedFactory* lookup_factory(const std::string& classname);

protected:
    explicit NamedFactoryRegistryBase(const std::type_info& interface) : m_interface(interface) {}

    Interface::pointer untyped_instance(const std::string& classname, const std::string& instname,
                                        bool create, bool nullok);
    [[noreturn]] static void fail_cast(const std::string& classname, const std::string& instname,
                                       const std::type_info& wanted);

private:
    const std::type_info& m_interface;
    std::unordered_map<std::string, INamedFactory*> m_lookup;
    std::set<std::string> m_known_types;
};

template <typename IType>
class NamedFactoryRegistry : public NamedFactoryRegistryBase {
public:
    NamedFactoryRegistry() : NamedFactoryRegistryBase(typeid(IType)) {}

    /// The named instance of a class, which `create` allows to be made. A failure is a `FactoryException`, or
    /// a null result with `nullok`.
    std::shared_ptr<IType> instance(const std::string& classname, const std::string& instname, bool create,
                                    bool nullok)
    {
        auto typed = std::dynamic_pointer_cast<IType>(untyped_instance(classname, instname, create, nullok));
        if (!typed && !nullok) fail_cast(classname, instname, typeid(typed));
        return typed;
    }
};

namespace Factory {

template <typename IType>
NamedFactoryRegistry<IType>& registry()
{
    return Singleton<NamedFactoryRegistry<IType>>::Instance();
}

/// A component by class and instance name; the flags are those of `NamedFactoryRegistry::instance`.
template <typename IType>
std::shared_ptr<IType> lookup(const std::string& classname, const std::string& instname, bool create = false,
                              bool nullok = false)
{
    return registry<IType>().instance(classname, instname, create, nullok);
}

/// A component by its "type:name" string.
template <typename IType>
std::shared_ptr<IType> lookup_tn(const std::string& tn, bool create = false, bool nullok = false)
{
    if (tn.empty()) {
        if (nullok) return nullptr;
        raise<FactoryException>("Empty type:name string");
    }
    const auto [classname, instname] = String::parse_pair(tn, ":");
    return lookup<IType>(classname, instname, create, nullok);
}

} // namespace Factory

/// Announces a class to the registries of its interfaces; returns their number.
template <typename Component, typename... Interfaces>
std::size_t namedfactory_hello(const std::string& classname)
{
    static_assert((std::is_base_of_v<Interfaces, Component> && ...));
    (Factory::registry<Interfaces>().hello(classname), ...);
    return sizeof...(Interfaces);
}

/// The class's `INamedFactory`, made and filed with the registries of its interfaces on the first call.
template <typename Component, typename... Interfaces>
void* make_named_factory_factory(const std::string& classname)
{
    static INamedFactory* factory = nullptr;
    if (!factory) {
        factory = new NamedFactory<Component>;
        (Factory::registry<Interfaces>().associate(classname, factory), ...);
    }
    return factory;
}

} // namespace Korvex

/// Makes a class creatable by name. It stands once in the component's source, in the component's namespace:
///
///     KORVEX_FACTORY(UniformAnode, INamed, IAnodePlane, IConfigurable)
#define KORVEX_FACTORY(Component, ...)                                                                       \
    [[maybe_unused]] static const std::size_t hello_##Component =                                            \
        ::Korvex::namedfactory_hello<Component, __VA_ARGS__>(#Component);                                    \
    extern "C" void* make_##Component##_factory()                                                            \
    {                                                                                                        \
        return ::Korvex::make_named_factory_factory<Component, __VA_ARGS__>(#Component);                     \
    }
