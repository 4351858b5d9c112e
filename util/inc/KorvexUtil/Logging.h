#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

/// Named loggers, which all write to standard error.
namespace Korvex::Log {

using logptr_t = std::shared_ptr<spdlog::logger>;

/// The logger of that name, made on first request.
logptr_t logger(const std::string& name);

/// Sets the level of all loggers, present and future: trace, debug, info, warning, error, critical or off.
void set_level(const std::string& level);

} // namespace Korvex::Log
