// Merging linked clusters, and the set of clusters that follows the merges.

#include "KorvexClus/ClusterMerging.h"

#include "KorvexTest/Support.h"
#include "support/Clouds.h"
#include "support/HandMade.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;
using testing::ElementsAre;

namespace {

/// Clusters of blobs that are told apart by their charge.
using labels_t = std::vector<std::vector<double>>;

// Each charge becomes a blob with one point, at x equal to the charge. An empty inner list gives a
// cluster without blobs.
std::vector<Cluster*> add_clusters(HandMade& event, const labels_t& labels)
{
    for (const std::vector<double>& charges : labels) {
        Cluster& cluster = event.add({});
        for (const double charge : charges)
            event.add(cluster, {.points = {{charge, 0, 0}}, .charge = charge});
    }
    return event.grouping().children();
}

// Reads the charges back in child order and in blob order, so one comparison with the expected
// labels checks both.
labels_t labels_of(const Grouping& grouping)
{
    labels_t labels;
    for (const Cluster* cluster : grouping.children()) {
        labels.emplace_back();
        for (const Blob* blob : cluster->children())
            labels.back().push_back(blob->charge());
    }
    return labels;
}

// A position is the property of a vertex and says which child it stands for, while a link names
// two vertices by their index. Positions {4, 0} with the link {0, 1} therefore tie child 4 to
// child 0.
cluster_connectivity_graph_t graph_of(const std::vector<int>& positions,
                                      const std::vector<std::pair<int, int>>& links)
{
    cluster_connectivity_graph_t graph;
    for (const int position : positions)
        add_vertex(position, graph);
    for (const auto& [a, b] : links)
        add_edge(a, b, graph);
    return graph;
}

TEST(MergeClusters, AppendsGroupsInTheOrderOfTheirVertices)
{
    struct Case {
        const char* what;
        std::vector<int> positions;
        std::vector<std::pair<int, int>> links;
        labels_t expected;
    };
    const labels_t before{{1, 2}, {3}, {4}, {5, 6}, {7}};
    // Clusters outside a merge keep their order in front, and merged groups follow by their lowest
    // vertex. In "two groups" the link 4-0 is given last, yet {1, 2, 7} comes first, as it holds
    // vertex 0. In the last row the group has a single cluster, {3}, which moves to the end all
    // the same.
    const std::vector<Case> cases{
        {"no vertices", {}, {}, before},
        {"no links", {0, 1, 2, 3, 4}, {}, before},
        {"two groups", {0, 1, 2, 3, 4}, {{3, 1}, {4, 0}}, {{4}, {1, 2, 7}, {3, 5, 6}}},
        {"a path", {0, 1, 2, 3, 4}, {{0, 3}, {3, 1}}, {{4}, {7}, {1, 2, 3, 5, 6}}},
        {"spare links", {0, 1, 2, 3, 4}, {{0, 3}, {3, 1}, {1, 0}, {3, 0}}, {{4}, {7}, {1, 2, 3, 5, 6}}},
        {"vertices out of child order", {4, 0}, {{0, 1}}, {{3}, {4}, {5, 6}, {7, 1, 2}}},
        {"a vertex without a cluster", {-1, 1}, {{0, 1}}, {{1, 2}, {4}, {5, 6}, {7}, {3}}},
    };
    for (const Case& c : cases) {
        HandMade event;
        add_clusters(event, before);
        cluster_set_t known;
        merge_clusters(graph_of(c.positions, c.links), event.grouping(), known);

        EXPECT_EQ(labels_of(event.grouping()), c.expected) << c.what;
        for (const Cluster* cluster : event.grouping().children()) {
            EXPECT_TRUE(cluster->sanity()) << c.what;
            // The call gives no name for an array, so the merge must leave no point cloud on the
            // node.
            EXPECT_TRUE(cluster->node()->value.local_pcs().empty()) << c.what;
        }
    }
}

TEST(MergeClusters, RecordsTheSourceOfEachBlob)
{
    HandMade event;
    add_clusters(event, {{1, 2, 3}, {}, {4, 5}});
    cluster_set_t known;
    // The chain of links runs through the vertex with -1, so all three clusters end up in one
    // child, which front() then reads.
    merge_clusters(graph_of({0, -1, 1, 2}, {{0, 1}, {1, 2}, {2, 3}}), event.grouping(), known, "isolated");

    // A cluster without blobs takes a number; a vertex without a cluster does not.
    const auto& clouds = event.grouping().children().front()->node()->value.local_pcs();
    EXPECT_THAT(values<int>(clouds.at("perblob"), "isolated"), ElementsAre(0, 0, 0, 2, 2));
}

TEST(MergeClusters, FreshClustersAreKnownOnlyToTheSetThatWasGiven)
{
    HandMade event;
    const std::vector<Cluster*> old = add_clusters(event, {{1}, {2}, {3}, {4}, {5}, {6}});
    cluster_set_t given;
    given.insert(old[0]);
    given.insert(old[4]);
    cluster_set_t other = given;
    merge_clusters(graph_of({0, 1, 2, 3}, {{0, 1}, {2, 3}}), event.grouping(), given);

    const auto members = [&](const cluster_set_t& set) {
        std::vector<bool> flags;
        for (const Cluster* cluster : event.grouping().children())
            flags.push_back(set.contains(cluster));
        return flags;
    };
    // The children are now old[4], old[5] and the two merged ones. Both sets lose old[0], which
    // was merged away, so the given set holds old[4] and two fresh clusters, and the copy holds
    // old[4] alone.
    EXPECT_THAT(members(given), ElementsAre(true, false, true, true));
    EXPECT_EQ(given.size(), 3);
    EXPECT_THAT(members(other), ElementsAre(true, false, false, false));
    EXPECT_EQ(other.size(), 1);
}

TEST(MergeClusters, WarnsOfAnEmptyCluster)
{
    HandMade event;
    add_clusters(event, {{1}, {}});
    cluster_set_t known;
    const Capture warnings(std::cerr);
    // An empty graph merges nothing, yet the clusters that stay as they were are checked too.
    merge_clusters({}, event.grouping(), known);
    EXPECT_EQ(warnings.text(), "merge_clusters: empty live cluster on output!\n");
}

TEST(ClusterSet, MembershipIsNotInheritedWithAnAddress)
{
    std::optional<Cluster> place;
    cluster_set_t set;
    set.insert(&place.emplace());
    EXPECT_TRUE(set.contains(&*place));

    // The second emplace destroys the first cluster and builds the next one in the same storage,
    // so the pointer compares equal although the cluster is another. A set that went by address
    // alone would fail here.
    place.emplace();
    EXPECT_FALSE(set.contains(&*place));
    set.insert(&*place);
    EXPECT_TRUE(set.contains(&*place));
}

} // namespace
