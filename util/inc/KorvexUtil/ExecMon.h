#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Korvex {

/// A stopwatch with labelled laps.
class ExecMon {
public:
    using clock_t = std::chrono::steady_clock;

    explicit ExecMon(std::string label, clock_t::time_point now = clock_t::now());

    /// Marks the end of the work called `label`.
    void operator()(std::string label, clock_t::time_point now = clock_t::now());

    /// One line per mark: the seconds since the start, the seconds since the mark before, and the label.
    std::string summary() const;

private:
    struct Mark {
        std::string label;
        clock_t::time_point time;
    };
    std::vector<Mark> m_marks;
};

} // namespace Korvex
