#include "KorvexTest/Support.h"
#include "steps/common/ClusterLinks.h"
#include "support/HandMade.h"
#include "support/Random.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

/// Well inside the hand-made face.
constexpr Point middle{1000, 0, 5000};

using pairs_t = std::vector<std::pair<const Cluster*, const Cluster*>>;

TEST(ClusterLinks, PairsLedByOneClusterAreThoseOfAllPairsThatATestOfBothWouldKeep)
{
    // Many short clusters and a few long ones, some on top of one another, some without a neighbour in reach,
    // and clusters of one dead blob, which have no points and so no box: short on a few wires, long on many.
    for (unsigned seed = 0; seed < 4; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        HandMade event;
        for (int added = 0; added < 150; ++added) {
            if (added % 7 == 3) {
                const int span = added % 2 ? 2 : 400;
                event.add({{.ticks = IndexRange{100, 100 + span},
                            .wires = std::array<IndexRange, 3>{
                                {{10, 10 + span}, {20, 20 + span}, {30, 30 + span}}}}});
                continue;
            }
            const Point start = middle + dice.offset(seed % 2 ? 300 : 900);
            const double length = dice.between(0, 4) == 0 ? dice.real(100, 400) : dice.real(0, 60);
            event.add(blob_per_point(points_along(start, start + dice.offset(1).norm() * length, 10 * mm)));
        }
        const std::vector<Cluster*> clusters = event.grouping().children();
        const auto leads = [](const Cluster& cluster) { return !(cluster.get_length() < 100 * mm); };

        for (const double reach : {0.0, 50.0, 300.0}) {
            pairs_t all, led;
            ClusterLinks links(event.grouping());
            links.link_pairs(clusters, reach, [&](const Cluster& first, const Cluster& second) {
                if (leads(first) || leads(second)) all.emplace_back(&first, &second);
                return false;
            });
            links.link_pairs_led(clusters, reach, leads, [&](const Cluster& first, const Cluster& second) {
                led.emplace_back(&first, &second);
                return false;
            });
            EXPECT_EQ(led, all) << reach;
            EXPECT_FALSE(all.empty() && reach > 0) << reach;
        }
    }
}

} // namespace
