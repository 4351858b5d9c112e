/*
 * Exercises the base utilities: raised errors, stop requests, text formatting, configuration
 * lookups, the event log and small geometry. The tests build their own input, but some go through
 * process-wide state, namely the stop request, the SIGUSR1 action and the named loggers. The
 * signal test therefore withdraws its request and restores the earlier action before it ends.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/Logging.h"
#include "KorvexUtil/Point.h"
#include "KorvexUtil/Stop.h"

#include <boost/format/exceptions.hpp>
#include <json/reader.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <regex>
#include <sstream>

using namespace Korvex;
using Korvex::Test::error_from;

TEST(Errors, CarryTheirMessageAndAStackTrace)
{
    // Raised as IndexError and awaited as ValueError: code that handles bad values must go on
    // receiving index errors too.
    const auto fail = [] { raise<IndexError>("point %d of %s, 100%%", std::size_t{3}, "two"); };
    EXPECT_EQ(error_from<ValueError>(fail), "point 3 of two, 100%");
    try {
        fail();
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("point 3 of two"));
        EXPECT_THAT(error.what(), testing::HasSubstr("tag_stacktrace"));
    }
    EXPECT_THROW(raise<ValueError>("%d and %d", 1), boost::io::too_few_args);
}

TEST(Errors, ConsistencyChecksStayOnInEveryBuild)
{
    const int* cluster = nullptr;
    // The death test runs the statement in a child process, so the abort leaves this one running;
    // the text is matched against the child's stderr.
    EXPECT_DEATH(KORVEX_ASSERT(cluster != nullptr), "cluster != nullptr");
}

TEST(Stop, ARequestFromASignalHandlerIsMetAtTheNextCheckPoint)
{
    struct sigaction handler {};
    // Runs inside the signal handler, so Stop::request must stay async-signal-safe: no allocation,
    // no locking, no logging.
    handler.sa_handler = [](int) { Stop::request(); };
    struct sigaction before {};
    sigaction(SIGUSR1, &handler, &before);

    EXPECT_NO_THROW(Stop::check_point());
    // raise returns only after the handler has run in this thread, so the flag can be tested at
    // once.
    std::raise(SIGUSR1);
    EXPECT_TRUE(Stop::is_requested());
    // It passes through the layers that name what failed, and is taken for no bad value on the way.
    const auto step = [] { concerning("step", [] { Stop::check_point(); }); };
    EXPECT_THROW(step(), Stop::Requested);
    try {
        step();
    } catch (const ValueError&) {
        ADD_FAILURE() << "a stop passed for a bad value";
    } catch (const Stop::Requested& stop) {
        EXPECT_EQ(message_of(stop), "step: given up on request");
    }
    EXPECT_TRUE(Stop::is_requested()) << "a check point must leave the request for the next one";
    // The request outlasts the check points that met it; left standing, it would stop later tests
    // in this process.
    Stop::withdraw();
    EXPECT_NO_THROW(Stop::check_point());
    sigaction(SIGUSR1, &before, nullptr);
}

TEST(String, FormatsWithWidthsAndPrecisions)
{
    EXPECT_EQ(String::format("f%dp%03d %.2f %s", 1, 2, 0.126, Point(1, 2.5, -3)), "f1p002 0.13 (1 2.5 -3)");
}

TEST(Configuration, ReadsDottedPathsWithDefaults)
{
    Configuration cfg;
    cfg["a"]["b"] = 3.7;
    cfg["nothing"] = Json::nullValue;
    cfg["list"][0] = "a";
    cfg["list"][1] = Json::nullValue;
    cfg["list"][2] = "b";

    EXPECT_EQ(get<double>(cfg, "a.b", 0), 3.7);
    EXPECT_EQ(get<int>(cfg, "a.b", 0), 3);
    // The default stands in for a null, a missing key, a step below a number (a.b holds 3.7, so
    // a.b.c leads nowhere) and a name used on an array.
    for (const char* nowhere : {"nothing", "absent", "a.c", "a.b.c", "list.x", ""})
        EXPECT_EQ(get<int>(cfg, nowhere, 7), 7) << nowhere;
    // A value that exists but has the wrong kind throws; the default covers absence only.
    EXPECT_THROW(get<int>(cfg, "list", 0), Json::LogicError);

    using Strings = std::vector<std::string>;
    EXPECT_EQ(get<Strings>(cfg, "list"), (Strings{"a", "", "b"}));
    EXPECT_EQ(get<Strings>(cfg, "absent", {"unused"}), Strings{});
}

TEST(Configuration, NotesTheKeysThatAreReadAndTheOthers)
{
    Configuration cfg;
    std::istringstream(R"({"a": 1, "b": {"c": 2}, "note": "x", "typo": 3})") >> cfg;
    // This one watches the top-level keys and the inner one those of object b, so a single read of
    // b.c counts b here and c there.
    const KeysRead outer(cfg);
    {
        const KeysRead inner(cfg["b"]);
        EXPECT_EQ(get(cfg, "b.c", 0), 2);
        EXPECT_EQ(get(cfg["b"], "c", 0), 2);
        EXPECT_EQ(inner.known(), std::vector<std::string>{"c"});
        EXPECT_TRUE(inner.unknown().empty());
    }
    EXPECT_EQ(get(cfg, "a", 0), 1);
    EXPECT_EQ(get(cfg, "absent", 5), 5);
    count_as_read(cfg, {"note"});
    // Keys come in the order of their first read, and a key that was asked for but is absent
    // counts as known.
    EXPECT_EQ(outer.known(), (std::vector<std::string>{"b", "a", "absent", "note"}));
    EXPECT_EQ(outer.unknown(), std::vector<std::string>{"typo"});
    EXPECT_EQ(outer.describe("typo"),
              R"(unknown key "typo", which is left unread; the keys known are "b", "a", )"
              R"("absent", "note")");
}

TEST(Log, AnEventShowsAFewLinesOfEachKindAndCountsTheRest)
{
    const Log::logptr_t one = Log::logger("test/one");
    const Log::logptr_t other = Log::logger("test/other");
    testing::internal::CaptureStderr();
    for (int point = 0; point < 1000; ++point) {
        // Lines are of one kind when logger, level and wording agree and only the numbers differ.
        // Of these 1000, points 0 to 4 are shown and 995 are counted; the summary quotes the first
        // one left out, point 5 with wire -6.
        one->error("point {} has the wire {}", point, -point - 1);
        if (point < 2) other->error("point {} has the wire {}", point, -point - 1);
    }
    one->warn("point 0 has the wire 0");
    // Ending the event writes the summary and starts the counts again, which is why the next error
    // of the same kind is shown.
    Log::end_event();
    one->error("point 7 has the wire 7");
    Log::end_event();
    const std::string lines = testing::internal::GetCapturedStderr();

    std::string expected;
    for (int point = 0; point < 5; ++point) {
        expected += String::format("[test/one] error: point %d has the wire %d\n", point, -point - 1);
        if (point < 2)
            expected += String::format("[test/other] error: point %d has the wire %d\n", point, -point - 1);
    }
    expected += "[test/one] warning: point 0 has the wire 0\n"
                "[test/one] error: left out 995 more lines of this kind, such as: point 5 has the wire -6\n"
                "[test/one] error: point 7 has the wire 7\n";
    EXPECT_EQ(std::regex_replace(lines, std::regex(R"(\[[0-9:.]+\] )"), ""), expected);
}

TEST(String, ShowsTheExactNumber)
{
    // Doubles just above 1e6 are about 1.16e-10 apart, so this neighbour needs 17 digits to be
    // told from 1000000.
    EXPECT_EQ(String::exact(std::nextafter(1e6, 2e6)), "1000000.0000000001");
    EXPECT_EQ(String::exact(-1102761.6), "-1102761.6");
    EXPECT_EQ(String::exact(1e300), "1e+300");
}

TEST(Vector, AnglesAndUnitVectorsSurviveDegenerateInput)
{
    EXPECT_EQ(Vector(1, 0, 0).angle({}), 0);
    EXPECT_EQ(Vector(1, 0, 0).angle({-1, 0, 0}), std::numbers::pi);
    EXPECT_EQ(Vector(1, 1, 1).angle({1, 1, 1}), 0); // the cosine rounds to just above 1
    EXPECT_EQ(Vector().norm(), Vector());
    EXPECT_EQ(Vector(0, 3, 4).norm(), Vector(0, 0.6, 0.8));
}

TEST(Ray, PitchIsTheClosestApproachOfTwoLines)
{
    const Ray x_axis{{5, 0, 0}, {7, 0, 0}};
    // Rays stand for endless lines: the crossing case meets the axis at x = 8, outside the given 5
    // to 7. The antiparallel line is sqrt(9 + 16) = 5 away.
    const std::pair<Ray, double> cases[] = {
        {{{40, 9, 3}, {41, 10, 3}}, 3},  // skew
        {{{0, 8, 0}, {1, 7, 0}}, 0},     // crossing
        {{{90, 3, 4}, {80, 3, 4}}, 5},   // antiparallel
        {{{-20, 0, 0}, {-10, 0, 0}}, 0}, // the same line
        {{{-9, 6, 8}, {-9, 6, 8}}, 10},  // a point
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_NEAR(ray_length(ray_pitch(x_axis, line)), expected, 1e-9);
        EXPECT_NEAR(ray_length(ray_pitch(line, x_axis)), expected, 1e-9);
    }
}
