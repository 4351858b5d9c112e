/*
 * Loggers made here share one sink, which prints to standard error and thins out repeats until the
 * event ends. A logger's line reaches sink_it_() under the sink's mutex and is counted by kind in
 * m_kinds. end_event() reports what was left out and clears the counts, so without a call between
 * events the limit would run on from one to the next.
 */
#include "KorvexUtil/Logging.h"

#include "KorvexUtil/Exceptions.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace Korvex::Log {

namespace {

/// Writes to standard error the first few lines of each kind within an event, and counts the others. A line
/// for each point of a bad event would bury everything else.
class EventSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    void end_event()
    {
        // The base class holds this mutex around sink_it_() too. It is not recursive, so the
        // summaries go straight to write(): logging them through a logger from here would
        // deadlock.
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [kind, seen] : m_kinds) {
            if (seen.count <= shown_per_kind) continue;
            const std::string text = String::format("left out %d more lines of this kind, such as: %s",
                                                    seen.count - shown_per_kind, seen.example);
            write({seen.logger, seen.level, text});
        }
        m_kinds.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        Seen& seen = m_kinds[kind_of(msg)];
        if (++seen.count <= shown_per_kind) {
            write(msg);
        } else if (seen.count == shown_per_kind + 1) {
            // Only the sixth line of a kind gets here. The message merely views its text, so what
            // end_event() needs is copied. After 8 lines, 5 were shown and the summary speaks of
            // 3, with the sixth as its example.
            seen.logger.assign(msg.logger_name.begin(), msg.logger_name.end());
            seen.level = msg.level;
            seen.example.assign(msg.payload.begin(), msg.payload.end());
        }
    }

    void flush_() override { std::fflush(stderr); }

private:
    static constexpr std::size_t shown_per_kind = 5;

    struct Seen {
        std::size_t count = 0;
        std::string logger; ///< of the first line left out
        spdlog::level::level_enum level = spdlog::level::info;
        std::string example;
    };

    /// Lines that differ in their numbers alone are of one kind.
    static std::string kind_of(const spdlog::details::log_msg& msg)
    {
        std::string kind(msg.logger_name.begin(), msg.logger_name.end());
        kind += '\0';
        kind += static_cast<char>('0' + msg.level);
        // A run of digits becomes one '#', so "wire 7 of 480" and "wire 12 of 95" both give "wire
        // # of #".
        for (const char letter : msg.payload) {
            const bool digit = std::isdigit(static_cast<unsigned char>(letter)) != 0;
            if (!digit)
                kind += letter;
            else if (kind.back() != '#')
                kind += '#';
        }
        return kind;
    }

    void write(const spdlog::details::log_msg& msg)
    {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    std::map<std::string, Seen> m_kinds;
};

const std::shared_ptr<EventSink>& event_sink()
{
    static const auto sink = std::make_shared<EventSink>();
    return sink;
}

} // namespace

logptr_t logger(const std::string& name)
{
    if (logptr_t known = spdlog::get(name)) return known;
    auto made = std::make_shared<spdlog::logger>(name, event_sink());
    // This applies spdlog's global pattern and level and registers the logger, so the pattern
    // below has to be set afterwards.
    spdlog::initialize_logger(made);
    made->set_pattern("[%H:%M:%S.%e] [%n] %l: %v");
    return made;
}

void set_level(const std::string& level)
{
    const auto parsed = spdlog::level::from_str(level);
    // from_str() also answers off for a name it does not know, so off counts only when it was
    // asked for by name.
    if (parsed == spdlog::level::off && level != "off") raise<ValueError>("unknown log level \"%s\"", level);
    spdlog::set_level(parsed);
}

void end_event()
{
    event_sink()->end_event();
}

} // namespace Korvex::Log
