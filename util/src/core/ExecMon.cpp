/*
 * Collects labelled points in time and lists them with the seconds since the first and since the
 * one before.
 */
#include "KorvexUtil/ExecMon.h"

#include "KorvexUtil/String.h"

namespace Korvex {

ExecMon::ExecMon(std::string label, clock_t::time_point now) : m_marks{{std::move(label), now}} {}

void ExecMon::operator()(std::string label, clock_t::time_point now)
{
    m_marks.push_back({std::move(label), now});
}

std::string ExecMon::summary() const
{
    using seconds = std::chrono::duration<double>;
    // The constructor stores the first mark, so there is one here.
    const clock_t::time_point start = m_marks.front().time;
    clock_t::time_point previous = start;
    std::string text;
    for (const auto& [label, time] : m_marks) {
        if (!text.empty()) text += '\n';
        text += String::format("%.6f s (+%.6f s) %s", seconds(time - start).count(),
                               seconds(time - previous).count(), label);
        // Marks at 0, 2 and 5 seconds thus show steps of 0, 2 and 3.
        previous = time;
    }
    return text;
}

} // namespace Korvex
