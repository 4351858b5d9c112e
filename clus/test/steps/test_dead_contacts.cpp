/*
 * Checks that find_contacts yields the same lists, in the same order, as a plain double loop over
 * live and dead clusters. The slow reference, contacts_of_all_pairs, asks is_connected about each
 * pair and opens one list per dead cluster that is touched. Random events supply most of the
 * input, and a second test uses blobs that are all alike. Both results pass through plain before
 * they are compared, so a mismatch in order fails just as a missing contact does.
 */
#include "KorvexTest/Support.h"
#include "facade/Scans.h"
#include "steps/common/ClusterLinks.h"
#include "steps/common/DeadContacts.h"

using namespace Korvex;
using namespace Korvex::Test;
using namespace Korvex::PointCloud::Facade;

namespace {

using contacts_t = std::vector<std::vector<Contact>>;

/// Every live cluster against every dead one, the live ones longest first.
contacts_t contacts_of_all_pairs(const Grouping& live_grouping, const Grouping& dead_grouping, int offset)
{
    // Sorting a copy leaves the children of the grouping as they are. The order matters, because
    // it decides which list is opened first when one live cluster touches several dead ones.
    std::vector<Cluster*> dead_clusters = dead_grouping.children();
    sort_clusters(dead_clusters);
    contacts_t contacts;
    std::map<const Cluster*, std::size_t> list_of;
    for (const Cluster* live : longest_first(live_grouping)) {
        for (const Cluster* dead : dead_clusters) {
            const std::vector<const Blob*> touching = live->is_connected(*dead, offset);
            if (touching.empty()) continue;
            // The size is read before the new list is appended, so it is the index that list will
            // have. For a dead cluster already seen, emplace changes nothing and the contact joins
            // its existing list.
            if (list_of.emplace(dead, contacts.size()).second) contacts.emplace_back();
            contacts[list_of[dead]].push_back({live, touching.front()});
        }
    }
    return contacts;
}

// Pairs of pointers bring their own comparison, so both contacts and their order count in
// EXPECT_EQ.
std::vector<std::vector<std::pair<const Cluster*, const Blob*>>> plain(const contacts_t& contacts)
{
    std::vector<std::vector<std::pair<const Cluster*, const Blob*>>> lists;
    for (const std::vector<Contact>& list : contacts) {
        lists.emplace_back();
        for (const auto& [cluster, blob] : list)
            lists.back().emplace_back(cluster, blob);
    }
    return lists;
}

/// Blobs on a few ticks and wires, so that ties and shared edges abound, with now and then one that has no
/// wires or ticks, one that lies before the first wire, and one that is many cells long.
IndexRange random_range(Scan::Dice& dice, int extent)
{
    switch (dice.between(0, 9)) {
    case 0: {
        const int begin = dice.between(0, extent);
        return {begin, begin};
    }
    case 1: {
        // Starts below zero but may end above it: -40 + 1 gives -39, while -1 + 30 gives 29.
        const int begin = dice.between(-40, -1);
        return {begin, begin + dice.between(1, 30)};
    }
    case 2: {
        const int begin = dice.between(0, extent);
        return {begin, begin + dice.between(20, 200)};
    }
    default: {
        const int begin = dice.between(0, extent);
        return {begin, begin + dice.between(1, 6)};
    }
    }
}

void add_random_clusters(Scan::Dice& dice, HandMade& event, int nclusters, int extent)
{
    for (int cluster = 0; cluster < nclusters; ++cluster) {
        Cluster& added = event.add({});
        for (int count = dice.between(1, 5); count > 0; --count) {
            event.add(added, {.ticks = random_range(dice, extent),
                              .wires = std::array{random_range(dice, extent), random_range(dice, extent),
                                                  random_range(dice, extent)}});
        }
    }
}

TEST(DeadContacts, AreThoseOfEveryPairInTheSameOrder)
{
    Scan::Dice dice(19);
    std::size_t found = 0;
    for (int trial = 0; trial < 40; ++trial) {
        // Odd trials squeeze the blobs into 12 cells so that many touch, even ones spread them
        // over 120.
        const int extent = trial % 2 ? 12 : 120;
        HandMade live;
        HandMade dead;
        add_random_clusters(dice, live, dice.between(1, 30), extent);
        add_random_clusters(dice, dead, dice.between(1, 30), extent);
        for (const int offset : {-1, 0, 2, 9}) {
            const contacts_t expected = contacts_of_all_pairs(live.grouping(), dead.grouping(), offset);
            EXPECT_EQ(plain(find_contacts(live.grouping(), dead.grouping(), offset)), plain(expected))
                << trial << " offset " << offset;
            for (const auto& list : expected)
                found += list.size();
        }
    }
    // Two empty results would agree as well, so this makes sure that the trials really produced
    // contacts.
    EXPECT_GT(found, 1000U);
}

TEST(DeadContacts, OfCopiesOfOneBlob)
{
    // Blobs that agree in everything differ only by where they lie in memory.
    const BlobSketch blob{.ticks = IndexRange{4, 8},
                          .wires = std::array<IndexRange, 3>{{{1, 2}, {5, 7}, {8, 9}}}};
    HandMade live;
    HandMade dead;
    for (int cluster = 0; cluster < 6; ++cluster) {
        Cluster& in_live = live.add({blob, blob});
        live.add(in_live, blob);
        dead.add({blob, blob});
    }
    const contacts_t contacts = find_contacts(live.grouping(), dead.grouping(), 0);
    ASSERT_EQ(contacts.size(), 6U);
    // One contact for each of the six live clusters, although each of them has three blobs that
    // touch.
    EXPECT_EQ(contacts.front().size(), 6U);
    EXPECT_EQ(plain(contacts), plain(contacts_of_all_pairs(live.grouping(), dead.grouping(), 0)));
}

} // namespace
