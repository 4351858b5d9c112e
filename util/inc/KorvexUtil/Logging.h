#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

/// Named loggers, which all write to standard error.
namespace Korvex::Log {

using logptr_t = std::shared_ptr<spdlog::logger>;

/// The logger of that name, made on first request.
logptr_t logger(const std::string& name);

/// Within an event, the loggers write the first few lines of each kind and count the others: lines that
/// differ only in their numbers are of one kind. This writes one line for each kind that came more often, and
/// begins the count anew.
void end_event();

/// Ends an event's log where it goes out of scope, on failure too.
struct EventLog {
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog() { end_event(); }
};

/// Sets the level of all loggers, present and future: trace, debug, info, warning, error, critical or off.
void set_level(const std::string& level);

} // namespace Korvex::Log
