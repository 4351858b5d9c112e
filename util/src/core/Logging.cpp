#include "KorvexUtil/Logging.h"

#include "KorvexUtil/Exceptions.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace Korvex::Log {

logptr_t logger(const std::string& name)
{
    if (logptr_t known = spdlog::get(name)) return known;
    logptr_t made = spdlog::stderr_logger_mt(name);
    made->set_pattern("[%H:%M:%S.%e] [%n] %l: %v");
    return made;
}

void set_level(const std::string& level)
{
    const auto parsed = spdlog::level::from_str(level);
    if (parsed == spdlog::level::off && level != "off") raise<ValueError>("unknown log level \"%s\"", level);
    spdlog::set_level(parsed);
}

} // namespace Korvex::Log
