/*
 * Checks the ray index that answers which owners' rays cover a point as seen by one wire plane.
 * Random rays are laid one after another, both into the index and into a plain list. After each of
 * them, a batch of query points is put to the index and to covers_by_scan, which measures the
 * distance to every probe point. The two sets of owners have to agree at every stage of filling,
 * not just at the end.
 */
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "steps/common/ExtensionRays.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

using owner_t = ExtensionRays::owner_t;

// Several rays may share an owner, since 40 rays are drawn for the owners 0 to 7.
struct LaidRay {
    owner_t owner;
    ProbeRay probes;
};

/// Every probe point measured: nearer than 75 mm in the plane, and than its tolerance or 50 mm on a dead
/// wire.
std::vector<owner_t> covers_by_scan(const std::vector<LaidRay>& rays, const WireViews& views,
                                    const Point& point, int plane, bool dead)
{
    std::vector<owner_t> owners;
    const auto seen = views[plane].project(point);
    for (const auto& [owner, probes] : rays) {
        for (int k = 0; k < probes.count; ++k) {
            const auto probe = views[plane].project(probes.point(k));
            // Measured between the projections, so a probe far away in space can still cover the
            // point if this plane sees the two close together.
            const double dis = std::hypot(seen[0] - probe[0], seen[1] - probe[1]);
            if (dis < 75 && dis < (dead ? 50 : probes.tolerance(k))) owners.push_back(owner);
        }
    }
    std::ranges::sort(owners);
    // An owner is listed once for each probe that covers the point, and unique only drops equal
    // neighbours, so the list has to be sorted first.
    owners.erase(std::ranges::unique(owners).begin(), owners.end());
    return owners;
}

TEST(ProbeRays, CoverWhatAScanOfEveryProbePointFinds)
{
    const WireViews views(1.0472, -1.0472, 0);
    const BoundingBox bounds{centre - Vector(800, 800, 800), centre + Vector(800, 800, 800)};
    // Rays that some plane sees end on, along the drift, without a direction, and at random.
    const std::array<Vector, 6> special{
        views[0].wire_dir(), views[1].wire_dir(), views[2].wire_dir(), Vector(1, 0, 0), Vector(),
        Vector(0, 0, -1)};
    for (unsigned seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        ExtensionRays index(views, bounds);
        std::vector<LaidRay> rays;
        for (int round = 0; round < 40; ++round) {
            const auto owner = static_cast<owner_t>(dice.between(0, 7));
            const Point start = centre + dice.offset(700);
            const Vector dir = dice.between(0, 3) == 0 ? special[dice.between(0, 5)] : dice.offset(1);
            // Two long ranges and one short one, which may be negative and so also tries rays with
            // hardly any room for probes.
            const double range = std::array{500.0, 1500.0, dice.real(-30, 200)}[dice.between(0, 2)];
            rays.push_back({owner, ProbeRay(start, dir, range, 12, 7.5_deg)});
            index.add(owner, rays.back().probes);

            for (int query = 0; query < 20; ++query) {
                // Mostly near a ray, where the tolerances decide.
                const LaidRay& near = rays[dice.between(0, static_cast<int>(rays.size()) - 1)];
                const double along = dice.real(-100, 1600);
                // One point in five is drawn anywhere around the centre. The rest scatter about
                // the line of a ray, from 100 before its start to beyond the longest range of
                // 1500.
                const Point point = dice.between(0, 4) == 0
                                        ? centre + dice.offset(780)
                                        : near.probes.start + near.probes.dir * along + dice.offset(80);
                // The index was built for these bounds, so points outside them are not asked
                // about.
                if (std::abs(point.x() - centre.x()) > 800 || std::abs(point.y() - centre.y()) > 800 ||
                    std::abs(point.z() - centre.z()) > 800)
                    continue;
                const int plane = dice.between(0, 2);
                const bool dead = dice.between(0, 3) == 0;
                std::vector<owner_t> found;
                index.find_covers(point, plane, dead, found);
                // Sorted but not stripped of duplicates, so an owner that find_covers reported
                // twice would fail the comparison.
                std::ranges::sort(found);
                EXPECT_EQ(found, covers_by_scan(rays, views, point, plane, dead)) << point << " in " << plane;
            }
        }
    }
}

} // namespace
