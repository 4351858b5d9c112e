#include "KorvexUtil/Singleton.h"

#include <map>
#include <mutex>
#include <typeindex>

namespace Korvex::detail {

void* process_wide(const std::type_info& type, void* (*make)())
{
    // Never destroyed: the order in which plug-ins are torn down at exit is not ours to choose.
    static auto& objects = *new std::map<std::type_index, void*>;
    static std::recursive_mutex mutex;

    const std::lock_guard lock(mutex);
    void*& object = objects[type];
    if (!object) object = make();
    return object;
}

} // namespace Korvex::detail
