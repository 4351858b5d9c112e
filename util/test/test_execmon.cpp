/*
 * Checks the summary an ExecMon builds from labelled time points, which are passed in so that the
 * speed of the run does not matter.
 */
#include "KorvexUtil/ExecMon.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Korvex::ExecMon;

TEST(ExecMon, SummarisesTotalsAndLaps)
{
    const auto start = ExecMon::clock_t::now();
    ExecMon monitor("start", start);
    monitor("load", start + 1500ms);
    monitor("100% done", start + 1500ms + 20us);
    EXPECT_EQ(monitor.summary(), "0.000000 s (+0.000000 s) start\n"
                                 "1.500000 s (+1.500000 s) load\n"
                                 "1.500020 s (+0.000020 s) 100% done");
}
