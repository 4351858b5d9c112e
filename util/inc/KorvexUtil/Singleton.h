#pragma once

#include <typeinfo>

namespace Korvex {

namespace detail {

/// The object kept for a type, which `make` builds on the first request.
void* process_wide(const std::type_info& type, void* (*make)());

} // namespace detail

/// The one `T` of the process. The utility library keeps it, because a static of this template alone would
/// exist once in the program and once more in each plug-in.
template <typename T>
struct Singleton {
    static T& Instance()
    {
        static void* const object = detail::process_wide(typeid(T), []() -> void* { return new T; });
        return *static_cast<T*>(object);
    }
};

} // namespace Korvex
