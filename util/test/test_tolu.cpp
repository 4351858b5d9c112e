/*
 * Collects points and polygons, writes them through a Sink into a zip file of JSON members and
 * reads them back with outside tools. A Sink needs reset, which names the archive and the first
 * index, before write. Ending an event, closing, another reset or destruction makes what was
 * written readable.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/Tolu.h"

#include <cmath>

using namespace Korvex;
using namespace Korvex::Test;
using testing::HasSubstr;

TEST(Tolu, WritesPointsAsJson)
{
    const ScratchDir scratch;
    Tolu::Points points("de\"t", "img", 9, 9, 9);
    points.append({9, 9, 9}, 9, 9);
    points.reset(1, 0, 2);
    EXPECT_EQ(points.back_cluster_id(), 0);
    // Coordinates are rounded to two decimals: 1.234 gives 1.23, and -0.004 gives 0.0 without a
    // minus sign. The charge keeps 0.125, and NAN becomes null, since JSON has no such number.
    points.append({1.234, -0.004, -0.056}, 0.125, 1);
    points.append({-9999.996, 1e300, NAN}, 0, 3);
    EXPECT_EQ(points.back_cluster_id(), 3);

    Tolu::Sink sink;
    sink.reset("out.zip", 0);
    sink.set_rse(4, 5, 6);
    sink.write(points);
    sink.close();
    EXPECT_EQ(json_members("out.zip", "name, m"),
              "0/img.json {'run': 4, 'subrun': 5, 'event': 6, 'detector': 'de\"t', 'algorithm': 'img', "
              "'numbers': [1, 0, 2], 'x': [1.23, -10000.0], 'y': [0.0, 1e+300], 'z': [-0.06, None], "
              "'charge': [0.125, 0], 'cluster': [1, 3]}\n");
}

TEST(Tolu, PatchesFollowTheirOutlineAndNoneIsLost)
{
    const ScratchDir scratch;
    Tolu::Patches patches("dead", 1.0, 3);
    // The corners are put in order around the outline, and (10.5, 0) is dropped because it lies
    // only 0.5 from (10, 0).
    patches.m_y = {0, 10, 0, 10, 10.5}; // crosswise, with one corner nearly twice
    patches.m_z = {0, 20, 20, 0, 0};
    patches.flush();
    // All three corners are close together, but merging them would lose the patch, so they are
    // kept.
    patches.m_y = {0, 0, 0.5}; // smaller than the tolerance
    patches.m_z = {0, 0.5, 0};
    patches.flush();
    patches.flush();
    EXPECT_EQ(patches.size(), 2);

    Tolu::Sink sink;
    sink.reset("out.zip", 0);
    sink.write(patches);
    patches.clear();
    sink.write(patches);
    sink.close();
    EXPECT_EQ(json_members("out.zip", "name, m['polygons']"),
              "0/dead.json [[[0.0, 0.0], [10.0, 0.0], [10.0, 20.0], [0.0, 20.0]], "
              "[[0.0, 0.0], [0.5, 0.0], [0.0, 0.5]]]\n1/dead.json []\n");

    patches.m_y = {1};
    EXPECT_THAT(error_from([&] { patches.flush(); }), HasSubstr("1 y and 0 z"));
}

TEST(Tolu, TheIndexRisesWithARepeatedNameAndAnUnclosedArchiveIsReadable)
{
    const ScratchDir scratch;
    {
        Tolu::Sink sink;
        sink.reset("first.zip", 7);
        // The index rises when a name comes again under the current one: a and b go to 7, the
        // second a and b to 8, the third b to 9.
        for (const char* name : {"a", "b", "a", "b", "b"})
            sink.write(Tolu::Points("det", name));
        sink.reset("second.zip", 0);
        sink.write(Tolu::Points("det", "b"));
    }
    EXPECT_EQ(run("unzip -Z1 first.zip").output, "7/a.json\n7/b.json\n8/a.json\n8/b.json\n9/b.json\n");
    EXPECT_EQ(json_members("second.zip", "name, m['x']"), "0/b.json []\n");
}

TEST(Tolu, EachEventIsReadableUnderTheArchivesNameAsSoonAsItEnds)
{
    const ScratchDir scratch;
    Tolu::Points points("det", "img");
    for (int i = 0; i < 1000; ++i)
        points.append({i * 0.37, std::sin(i), std::cos(i)}, 0, i % 7);
    Tolu::Sink sink;
    sink.reset("out.zip", 0);
    std::string expected;
    for (const int event : {0, 1, 2}) {
        sink.write(points);
        sink.write(Tolu::Points("det", "other"));
        sink.end_event();
        expected += String::format("%d/img.json 1000\n%d/other.json 0\n", event, event);
        EXPECT_EQ(json_members("out.zip", "name, len(m['x'])"), expected);
    }
    sink.write(points); // and an event that was not ended yet
    run("cp out.zip published.zip");
    sink.close();
    EXPECT_EQ(json_members("out.zip", "name, len(m['x'])"), expected + "3/img.json 1000\n");
    EXPECT_EQ(run("ls").output, "out.zip\npublished.zip\n");
    // These four bytes of the zip end record give the offset of the central directory. What lies
    // before it in the copy must open the final archive unchanged, so later writes may replace the
    // directory but not finished members.
    python(R"(
published, whole = open('published.zip', 'rb').read(), open('out.zip', 'rb').read()
assert whole.startswith(published[:int.from_bytes(published[-6:-2], 'little')]))");
}

TEST(Tolu, FailuresAreErrors)
{
    const Tolu::Points points("det", "img");
    Tolu::Sink sink;
    EXPECT_THROW(sink.write(points), LogicError);
    const ScratchDir scratch;
    std::filesystem::create_directory("taken.zip");
    sink.reset("taken.zip", 0);
    // The reset before this must not throw; the error may come from write or from close, so both
    // are inside.
    const auto write_and_close = [&] {
        sink.write(points);
        sink.close();
    };
    EXPECT_THAT(error_from<std::runtime_error>(write_and_close), HasSubstr("taken.zip: Is a directory"));
}
