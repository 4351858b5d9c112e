#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "index/ExtensionProbes.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

using owner_t = ExtensionProbes::owner_t;
using counts_t = ExtensionProbes::counts_t;

/// How many points of each plane each owner covers, and how many none covers.
struct Tally {
    std::vector<std::pair<owner_t, counts_t>> covers;
    counts_t unique{};
};

struct LaidRow {
    owner_t owner;
    ProbeRow probes;
};

/// Every probe point measured: nearer than 75 mm in the plane, and than its tolerance or 50 mm on a dead
/// wire. The owners come in the order of the first probe row of each that covers the point.
std::vector<owner_t> covers_by_scan(const std::vector<LaidRow>& probe_rows, const WireViews& views,
                                    const Point& point, int plane, bool dead)
{
    std::vector<owner_t> owners;
    const auto seen = views[plane].project(point);
    for (const auto& [owner, probes] : probe_rows) {
        for (int k = 0; k < probes.count; ++k) {
            const auto probe = views[plane].project(probes.point(k));
            const double dis = std::hypot(seen[0] - probe[0], seen[1] - probe[1]);
            if (dis < 75 && dis < (dead ? 50 : probes.tolerance(k)) && std::ranges::count(owners, owner) == 0)
                owners.push_back(owner);
        }
    }
    return owners;
}

/// The points of each plane that each owner covers, counted point by point and plane by plane.
Tally tally_by_scan(const std::vector<LaidRow>& probe_rows, const WireViews& views,
                    const std::vector<Point>& points, const std::vector<std::array<bool, 3>>& dead)
{
    Tally tally;
    for (std::size_t index = 0; index < points.size(); ++index) {
        for (const int plane : {0, 1, 2}) {
            const std::vector<owner_t> owners =
                covers_by_scan(probe_rows, views, points[index], plane, dead[index][plane]);
            if (owners.empty()) ++tally.unique[plane];
            for (const owner_t owner : owners) {
                auto found = std::ranges::find(tally.covers, owner, &std::pair<owner_t, counts_t>::first);
                if (found == tally.covers.end()) found = tally.covers.insert(found, {owner, {}});
                ++found->second[plane];
            }
        }
    }
    return tally;
}

/// Of each plane, the owner that covers most points, the lowest among equals, as a scan tally shows.
ExtensionProbes::TopCovers tops_of(const Tally& tally)
{
    ExtensionProbes::TopCovers tops;
    tops.unique = tally.unique;
    for (const int plane : {0, 1, 2}) {
        for (const auto& [owner, counts] : tally.covers) {
            const auto& top = tops.of_plane[plane];
            const bool better = counts[plane] > (top ? top->counts[plane] : 0) ||
                                (top && counts[plane] == top->counts[plane] && owner < top->owner);
            if (better) tops.of_plane[plane] = ExtensionProbes::Cover{owner, counts};
        }
    }
    return tops;
}

void expect_tops(const ExtensionProbes::TopCovers& tops, const ExtensionProbes::TopCovers& expected)
{
    EXPECT_EQ(tops.unique, expected.unique);
    for (const int plane : {0, 1, 2}) {
        EXPECT_EQ(tops.of_plane[plane], expected.of_plane[plane]) << "plane " << plane;
    }
}

TEST(ProbeRows, CountWhatAScanOfEveryProbePointFinds)
{
    const WireViews views(1.0472, -1.0472, 0);
    const BoundingBox bounds{centre - Vector(800, 800, 800), centre + Vector(800, 800, 800)};
    // Probe rows that some plane sees end on, along the drift, without a direction, and at random.
    const std::array<Vector, 6> special{
        views[0].wire_dir(), views[1].wire_dir(), views[2].wire_dir(), Vector(1, 0, 0), Vector(),
        Vector(0, 0, -1)};
    for (unsigned seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        ExtensionProbes index(views, bounds);
        std::vector<LaidRow> probe_rows;
        for (int round = 0; round < 40; ++round) {
            const auto owner = static_cast<owner_t>(dice.between(0, 7));
            const Point start = centre + dice.offset(700);
            const Vector dir = dice.between(0, 3) == 0 ? special[dice.between(0, 5)] : dice.offset(1);
            const double range = std::array{500.0, 1500.0, dice.real(-30, 200)}[dice.between(0, 2)];
            probe_rows.push_back({owner, ProbeRow(start, dir, range, 12, 7.5_deg)});
            index.add(owner, probe_rows.back().probes);

            std::vector<Point> points;
            std::vector<std::array<bool, 3>> dead;
            for (int query = 0; query < 20; ++query) {
                // Mostly near a probe row, where the tolerances decide.
                const LaidRow& near = probe_rows[dice.between(0, static_cast<int>(probe_rows.size()) - 1)];
                const double along = dice.real(-100, 1600);
                const Point point = dice.between(0, 4) == 0
                                        ? centre + dice.offset(780)
                                        : near.probes.start + near.probes.dir * along + dice.offset(80);
                if (std::abs(point.x() - centre.x()) > 800 || std::abs(point.y() - centre.y()) > 800 ||
                    std::abs(point.z() - centre.z()) > 800)
                    continue;
                points.push_back(point);
                dead.push_back({dice.between(0, 3) == 0, dice.between(0, 3) == 0, dice.between(0, 3) == 0});
            }
            expect_tops(index.top_covers(points, [&](int point, int plane) { return dead[point][plane]; }),
                        tops_of(tally_by_scan(probe_rows, views, points, dead)));
        }
    }
}

TEST(ProbeRows, FindTheTopOwnerOfABlipAsAScanWould)
{
    // A blip lies on the probe rows of many owners, most of which cover all of it, so that the lowest of
    // those tops a plane, and the owners that cover only some of it must be told from them.
    const WireViews views(1.0472, -1.0472, 0);
    const BoundingBox bounds{centre - Vector(800, 800, 800), centre + Vector(800, 800, 800)};
    for (unsigned seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        ExtensionProbes index(views, bounds);
        std::vector<LaidRow> probe_rows;
        const Point blip = centre + dice.offset(300);
        const double size = std::array{2.0, 10.0, 40.0}[seed % 3];
        const int nowners = dice.between(1, 30);
        for (int round = 0; round < 3 * nowners; ++round) {
            // Laid out of the owners' order, and from near enough that some cover the blip only in part.
            const auto owner = static_cast<owner_t>(dice.between(0, nowners - 1));
            const Vector dir = dice.offset(1);
            const double along = dice.real(-100, 600);
            const Point start = blip - dir * along + dice.offset(std::array{5.0, 30.0, 90.0}[round % 3]);
            probe_rows.push_back({owner, ProbeRow(start, dir, 500, 12, 7.5_deg)});
            index.add(owner, probe_rows.back().probes);
        }
        std::vector<Point> points;
        std::vector<std::array<bool, 3>> dead;
        for (int query = dice.between(1, 25); query > 0; --query) {
            // Some points where another already is, as a plane sees points of one blob at one wire.
            points.push_back(!points.empty() && dice.between(0, 3) == 0 ? points.back()
                                                                        : blip + dice.offset(size));
            dead.push_back({dice.between(0, 5) == 0, dice.between(0, 5) == 0, false});
        }
        expect_tops(index.top_covers(points, [&](int point, int plane) { return dead[point][plane]; }),
                    tops_of(tally_by_scan(probe_rows, views, points, dead)));
    }
}

/// One probe row along z, of owner 3. Every plane sees a step in x as a distance from its probe points, and
/// the w plane sees the probe row as it is.
struct RowAlongZ {
    RowAlongZ() { index.add(3, row); }

    WireViews views{1.0472, -1.0472, 0};
    ProbeRow row{Point(1000, 0, 0), Vector(0, 0, 1), 1500, 12, 7.5_deg};
    ExtensionProbes index{views, {Point(0, -2000, -2000), Point(3000, 2000, 2000)}};
};

TEST(ProbeRows, MeasureAPointAtTheEdgeOfAProbePointsReachAsTheSearchWould)
{
    RowAlongZ along_z;
    const ProbeRow& row = along_z.row;

    struct Edge {
        int probe;
        double off;
        bool dead;
    };
    constexpr double hair = 1e-9;
    // The tolerance of the first probe point, that of a dead wire, and the search's own reach where the
    // tolerance lies beyond it.
    for (const auto& [probe, off, dead] : {Edge{0, 24, false}, Edge{0, 50, true}, Edge{100, 75, false}}) {
        for (const double nearer : {0.0, hair}) {
            const std::vector<Point> point{row.point(probe) + Vector(off - nearer, 0, 0)};
            const ExtensionProbes::TopCovers tops =
                along_z.index.top_covers(point, [&](int, int) { return dead; });
            EXPECT_EQ(tops.unique[2], nearer > 0 ? 0 : 1) << probe << " off by " << off - nearer;
            EXPECT_EQ(tops.of_plane[2].has_value(), nearer > 0) << probe << " off by " << off - nearer;
        }
    }
}

TEST(ProbeRows, TellPointsAtOnePlaceApartByWhetherTheyLieOnADeadWire)
{
    // Two points lie at one place, where only the tolerance of a dead wire covers them, or only that of a
    // live one.
    RowAlongZ along_z;
    const ProbeRow& row = along_z.row;

    struct Place {
        int probe;
        double off;
        bool dead_covers; ///< else a live wire's tolerance covers it
    };
    // Beyond the first probe point's 24 mm within 50 mm; within 75 mm far along, beyond 50 mm.
    for (const auto& [probe, off, dead_covers] : {Place{0, 30, true}, Place{100, 60, false}}) {
        for (const std::array<bool, 2> dead : {std::array{false, true}, std::array{true, false},
                                               std::array{false, false}, std::array{true, true}}) {
            const Point at = row.point(probe) + Vector(off, 0, 0);
            const std::vector<Point> points{at, at};
            const int covered = (dead[0] == dead_covers) + (dead[1] == dead_covers);
            const ExtensionProbes::TopCovers tops =
                along_z.index.top_covers(points, [&](int point, int) { return dead[point]; });
            for (const int plane : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << probe << " dead " << dead[0] << dead[1] << " plane " << plane);
                EXPECT_EQ(tops.unique[plane], 2 - covered);
                EXPECT_EQ(tops.of_plane[plane],
                          covered > 0 ? std::optional(ExtensionProbes::Cover{3, {covered, covered, covered}})
                                      : std::nullopt);
            }
        }
    }
}

TEST(ProbeRows, CountAPointOffTheFiniteSpaceAsAScanWould)
{
    // Such a point lies in no cell; nor does a probe point of a probe row laid from one.
    const WireViews views(1.0472, -1.0472, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ExtensionProbes index(views, {centre - Vector(800, 800, 800), centre + Vector(800, 800, 800)});
    const std::vector<LaidRow> probe_rows{{1, ProbeRow(centre, Vector(0, 0, 1), 500, 12, 7.5_deg)},
                                          {2, ProbeRow(Point(nan, 0, 0), Vector(0, 0, 1), 500, 12, 7.5_deg)},
                                          {3, ProbeRow(Point(0, inf, 0), Vector(1, 0, 0), 500, 12, 7.5_deg)}};
    for (const auto& [owner, probes] : probe_rows)
        index.add(owner, probes);
    const std::vector<Point> points{centre + Vector(nan, 0, 0), centre + Vector(0, inf, 0),
                                    centre + Vector(0, 0, -inf), centre + Vector(0, 0, 100)};
    const std::vector<std::array<bool, 3>> dead(points.size(), {false, true, false});
    expect_tops(index.top_covers(points, [&](int point, int plane) { return dead[point][plane]; }),
                tops_of(tally_by_scan(probe_rows, views, points, dead)));
}

TEST(ProbeRows, CountPointsInTheCellOfAPointOffTheFiniteSpaceAsAScanWould)
{
    // A point whose x is not a number is placed in the first column of cells, and there it comes before the
    // points of a track whose x lies just above the lower bound; they still lie on the probe rows there.
    const WireViews views(1.0472, -1.0472, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExtensionProbes index(views, {centre - Vector(800, 800, 800), centre + Vector(800, 800, 800)});
    const double x = centre.x() - 795;
    const std::vector<LaidRow> probe_rows{
        {4, ProbeRow(Point(x, 0, 4900), Vector(0, 0, 1), 500, 12, 7.5_deg)},
        {2, ProbeRow(Point(x, 0, 5300), Vector(0, 0, -1), 100, 12, 7.5_deg)}};
    for (const auto& [owner, probes] : probe_rows)
        index.add(owner, probes);
    const std::vector<Point> points{Point(nan, 0, 4999), Point(x, 0, 5000), Point(x, 0, 5001),
                                    Point(x + 2, 0, 5030)};
    const std::vector<std::array<bool, 3>> dead(points.size(), {false, false, false});
    expect_tops(index.top_covers(points, [&](int point, int plane) { return dead[point][plane]; }),
                tops_of(tally_by_scan(probe_rows, views, points, dead)));
}

} // namespace
