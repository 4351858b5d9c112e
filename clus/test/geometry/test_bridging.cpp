#include "KorvexTest/Support.h"
#include "geometry/Bridging.h"
#include "geometry/BruteForce.h"
#include "geometry/PlainGraph.h"

#include <map>

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

/// The point graph of `chains`, with every pair of components looked at and every search exhaustive.
class PlainBridging {
public:
    explicit PlainBridging(const std::vector<std::vector<Point>>& pieces)
    {
        for (const std::vector<Point>& piece : pieces) {
            for (std::size_t at = 0; at < piece.size(); ++at) {
                m_points.push_back(piece[at]);
                const std::size_t vertex = add_vertex(graph);
                if (at > 0) add_edge(vertex - 1, vertex, distance(piece[at - 1], piece[at]), graph);
            }
        }
    }

    void bridge(const BridgingRules& rules)
    {
        std::map<int, Piece> pieces;
        for (std::size_t vertex = 0; const int label : labels_of(graph)) {
            pieces[label].points.push_back(m_points[vertex]);
            pieces[label].vertices.push_back(vertex++);
        }

        std::map<std::pair<std::size_t, std::size_t>, Links> table;
        PlainGraph by_closest(pieces.size());
        PlainGraph by_direction(pieces.size());
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            for (std::size_t k = j + 1; k < pieces.size(); ++k) {
                const Links& links = table[{j, k}] = links_of(pieces[j], pieces[k], pieces.size(), rules);
                if (links.closest) add_edge(j, k, length(*links.closest), by_closest);
                if (!links.directional.empty())
                    add_edge(j, k,
                             std::min(length(links.directional.front()), length(links.directional.back())),
                             by_direction);
            }
        }

        const auto closest_forest = forest_of(by_closest);
        const auto directional_forest = forest_of(by_direction);
        for (const auto& [pair, links] : table) {
            if (!links.closest) continue;
            if (closest_forest.contains(pair) || length(*links.closest) < 30) add(*links.closest, 1);
            if (!directional_forest.contains(pair)) continue;
            for (const link_t& link : links.directional)
                add(link, length(link) > 50 ? rules.long_link_factor : 1);
        }
    }

    PlainGraph graph;

private:
    using link_t = std::pair<std::size_t, std::size_t>;

    struct Piece {
        std::vector<Point> points;
        std::vector<std::size_t> vertices;

        std::size_t nearest(const Point& query) const { return vertices[nearest_of(points, query)]; }
    };

    struct Links {
        std::optional<link_t> closest;
        std::vector<link_t> directional;
    };

    double length(const link_t& link) const { return distance(m_points[link.first], m_points[link.second]); }
    void add(const link_t& link, double factor)
    {
        add_edge(link.first, link.second, length(link) * factor, graph);
    }

    Links links_of(const Piece& one, const Piece& two, std::size_t npieces, const BridgingRules& rules) const
    {
        const auto [small, large] = std::minmax({one.points.size(), two.points.size()});
        const bool probed = (npieces < 100 && small > 100 && small + large > 400) ||
                            (rules.always_probe_large && small > 500);
        const auto refused = [&](const line_test_t& test, const link_t& link) {
            return test && test(m_points[link.first], m_points[link.second]);
        };

        Links links;
        const auto [a, b] = closest_link(one, two);
        if (!((probed || rules.test_unprobed) && refused(rules.refuses_closest, {a, b})))
            links.closest = {a, b};
        if (!probed) return links;
        if (const auto hit = probe(one, a, two)) links.directional.emplace_back(a, *hit);
        if (const auto hit = probe(two, b, one)) links.directional.emplace_back(*hit, b);
        std::erase_if(links.directional,
                      [&](const link_t& link) { return refused(rules.refuses_directional, link); });
        return links;
    }

    link_t closest_link(const Piece& one, const Piece& two) const
    {
        std::vector<link_t> met;
        for (std::size_t at = 0; at < one.points.size();
             at += std::max<std::size_t>(one.points.size() / 20, 1)) {
            std::size_t from = one.vertices[at];
            for (std::size_t hop = 0; hop < 5 && hop < two.points.size(); ++hop) {
                const std::size_t to = two.nearest(m_points[from]);
                from = one.nearest(m_points[to]);
                met.emplace_back(from, to);
            }
        }
        return std::ranges::min(met, {}, [&](const link_t& link) { return length(link); });
    }

    std::optional<std::size_t> probe(const Piece& source, std::size_t from, const Piece& target) const
    {
        const Point start = m_points[from];
        DenseVote vote;
        for (const Point& point : source.points) {
            if ((point - start).magnitude2() < 300 * 300) vote.add(point - start, 1);
        }
        const Vector inward = vote.direction();
        for (int ahead = 0; ahead <= 800; ahead += 50) {
            const std::size_t hit = target.nearest(start - inward * ahead);
            const double cone = std::tan(7.5 / 180 * 3.1415926) * length({from, hit});
            if (distance(m_points[hit], start - inward * ahead) < std::min(30.0, cone)) return hit;
        }
        return {};
    }

    std::vector<Point> m_points;
};

/// Runs of dead wires around the centre; they are all that supports a line in these tests.
HandMadeOptions blind_wires(Dice dice, double fraction)
{
    HandMadeOptions options;
    for (const int plane : all_planes) {
        const int middle = wire_under(centre, plane);
        for (int wire = middle - 700; wire < middle + 700;) {
            const bool dead = dice.real(0, 1) < fraction;
            for (const int end = wire + dice.between(5, 40); wire < end; ++wire) {
                if (dead) options.dead_wires.push_back({.plane = plane, .wire = wire});
            }
        }
    }
    return options;
}

void expect_plain_bridging(const std::vector<std::vector<Point>>& pieces, const HandMadeOptions& detector)
{
    HandMade event(detector);
    const Cluster& cluster = event.add(chains(pieces));
    const line_test_t unsupported = unsupported_line_test(event.grouping());
    const BridgingRules oriented = orientation_aware_rules(cluster);

    for (const bool use_ctpc : {false, true}) {
        PlainBridging whole(pieces);
        if (use_ctpc)
            whole.bridge({.refuses_closest = unsupported,
                          .refuses_directional = unsupported,
                          .long_link_factor = 1.1});
        whole.bridge({.always_probe_large = false, .long_link_factor = 1.2});
        const MCUGraph& graph = event.add(chains(pieces)).Create_graph(use_ctpc);
        EXPECT_EQ(edges_of(graph), edges_of(whole.graph)) << "use_ctpc " << use_ctpc;
        EXPECT_EQ(count_components(graph.component_labels()), 1);
    }

    PlainBridging examined(pieces);
    examined.bridge({.refuses_closest = oriented.refuses_closest,
                     .refuses_directional = oriented.refuses_directional,
                     .test_unprobed = false,
                     .long_link_factor = 1.1});
    const Capture test_lines;
    cluster.examine_graph(true);
    EXPECT_EQ(edges_of(cluster.Create_graph(true)), edges_of(examined.graph));
}

/// Ragged stretches of one line, some with a stray point to the side, in no order.
std::vector<std::vector<Point>> broken_track(Dice& dice, const std::vector<int>& sizes)
{
    const Vector dir = dice.offset(1).norm();
    std::vector<std::vector<Point>> pieces;
    double along = -500;
    for (const int size : sizes) {
        const double length = dice.real(60, 200);
        std::vector<Point> piece = row_of(size, centre + dir * along + dice.offset(6), dir * (length / size));
        for (Point& point : piece)
            point += dice.offset(1);
        if (dice.between(0, 1)) piece.front() += dice.offset(25) - dir * 15;
        pieces.insert(pieces.begin() + dice.between(0, static_cast<int>(pieces.size())), piece);
        along += length + dice.real(10, 130);
    }
    return pieces;
}

/// Small pieces on a lattice, so that many links are equally long and some exactly 30 mm.
void add_specks(Dice& dice, int count, int reach, std::vector<std::vector<Point>>& pieces)
{
    for (; count > 0; --count) {
        const Point place = centre + dice.lattice_offset(reach, 10);
        std::vector<Point>& speck = pieces.emplace_back(dice.between(0, 15) == 0 ? 45 : dice.between(1, 6));
        for (Point& point : speck)
            point = place + dice.lattice_offset(2, 5);
    }
}

TEST(Bridging, EqualsAllPairsOnBrokenTracks)
{
    for (unsigned seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        auto pieces = broken_track(dice, {dice.between(95, 110), 300, 201, 200});
        add_specks(dice, seed % 4, 30, pieces);
        expect_plain_bridging(pieces, blind_wires(dice, 0.4 + 0.05 * seed));
    }
}

TEST(Bridging, EqualsAllPairsOnTracksThatRunTogether)
{
    // Here most pairs find each other from both sides, by links of very different lengths.
    for (unsigned seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        std::vector<std::vector<Point>> pieces;
        for (int added = 0; added < 4; ++added) {
            std::vector<Point>& piece = pieces.emplace_back();
            for (int dash = 0; dash < 3; ++dash) {
                const Point start = centre + Vector(0.3, 0.4, 0.5) * dice.real(-900, 900) + dice.offset(5);
                std::ranges::copy(row_of(70, start, {0.3, 0.4, 0.5}), std::back_inserter(piece));
            }
        }
        expect_plain_bridging(pieces, blind_wires(dice, 0.95));
    }
}

TEST(Bridging, EqualsAllPairsOnManyComponents)
{
    for (const auto& [nspecks, reach, blind] : {std::tuple{30, 5, 0.3},
                                                {96, 30, 0.7},
                                                {97, 12, 0.5},
                                                {130, 40, 0.2},
                                                {160, 120, 0.6},
                                                {220, 90, 0.1}}) {
        SCOPED_TRACE(nspecks);
        Dice dice(nspecks);
        auto pieces = broken_track(dice, {501, 250, 501});
        add_specks(dice, nspecks, reach, pieces);
        std::ranges::rotate(pieces, pieces.begin() + nspecks / 2);
        expect_plain_bridging(pieces, blind_wires(dice, blind));
    }
}

TEST(Bridging, EqualsAllPairsOnSpecksSeenOnlyByTheirOwnWires)
{
    // Without dead wires only the specks' own activity supports a line, and the ghosts where the wires of
    // two specks at one drift position cross, so that most far pairs are refused without a search.
    for (const auto& [nspecks, reach, with_track] :
         {std::tuple{40, 30, false}, {120, 60, true}, {200, 20, false}}) {
        SCOPED_TRACE(nspecks);
        Dice dice(nspecks);
        std::vector<std::vector<Point>> pieces;
        if (with_track) pieces = broken_track(dice, {501, 250, 501});
        add_specks(dice, nspecks, reach, pieces);
        std::vector<Point> all;
        for (const std::vector<Point>& piece : pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        expect_plain_bridging(pieces, {.channels = channels_seeing(all)});
    }
}

TEST(Bridging, EqualsAllPairsOnPiecesSideBySideAcrossARoundGap)
{
    // Slices put pieces side by side along the drift, with gaps of whole millimetres between their boxes.
    for (const double gap : {30.0, 60.0, 240.0, 250.0}) {
        SCOPED_TRACE(gap);
        const std::vector<std::vector<Point>> pieces{row_of(5, centre, {0, 10, 0}),
                                                     row_of(5, centre + Vector(gap, 0, 0), {0, 10, 0})};
        expect_plain_bridging(pieces, blind_wires(Dice(0), 1));
    }
}

TEST(Bridging, EqualsAllPairsWhereLinksAreEquallyLong)
{
    // Single points: a square whose sides tie for the forest, and a row where links as long as a chosen one
    // only repeat what shorter links joined already, next to a track long enough to probe.
    const auto at = [](double y, double z) { return std::vector{centre + Vector(0, y, z)}; };
    std::vector<std::vector<Point>> pieces{at(0, 0), at(40, 0), at(40, 40), at(0, 40)};
    for (const double z : {100, 120, 140, 180, 220, 260})
        pieces.push_back(at(0, z));
    Dice dice(3);
    std::ranges::copy(broken_track(dice, {300, 201}), std::back_inserter(pieces));
    expect_plain_bridging(pieces, blind_wires(dice, 0.5));
}

/// Two stretches of a line with a gap between. A stray point of the second is the nearest to the first.
std::vector<std::vector<Point>> facing_tracks(int n1, int n2, double gap)
{
    const Vector ten_mm{-6, 0, 8};
    std::vector<Point> ahead = row_of(n2 - 1, centre + ten_mm * (gap / 10), ten_mm / 8);
    ahead.push_back(centre + Vector(0, 40, 0));
    return {row_of(n1, centre, -ten_mm / 8), ahead};
}

TEST(Bridging, ProbesOnlyLargePiecesAndWeighsLongLinksByTheStageThatLaysThem)
{
    enum Stage { untested, supported, unsupported };
    struct Case {
        int n1, n2, npieces;
        double gap;
        Stage stage;
        std::optional<float> weight;
    };
    for (const auto& [n1, n2, npieces, gap, stage, weight] : {
             Case{201, 200, 2, 100, untested, 120},
             {201, 200, 2, 100, supported, 110},
             {201, 200, 2, 100, unsupported, 120},
             {201, 200, 2, 50, untested, 50},
             {201, 200, 2, 825, untested, 990},
             {201, 200, 2, 835, untested, {}},
             {200, 200, 2, 100, untested, {}},
             {101, 400, 2, 100, untested, 120},
             {100, 400, 2, 100, untested, {}},
             {501, 501, 99, 100, untested, 120},
             {501, 501, 100, 100, untested, {}},
             {501, 501, 100, 100, supported, 110},
             {501, 500, 100, 100, supported, {}},
         }) {
        auto pieces = facing_tracks(n1, n2, gap);
        for (const Point& speck : row_of(npieces - 2, centre + Vector(0, 500, 0), {0, 5, 0}))
            pieces.push_back({speck});
        HandMade event(blind_wires(Dice(0), stage == supported ? 1 : 0));

        std::optional<float> found;
        for (const auto& edge : event.add(chains(pieces)).Create_graph(stage != untested).edge_list()) {
            if (edge.source == 0 && std::cmp_equal(edge.target, n1)) found = edge.weight;
        }
        EXPECT_EQ(found, weight) << n1 << " and " << n2 << " points among " << npieces << ", stage " << stage;
    }
}

TEST(Bridging, ExaminationSplitsLargePiecesAtAnUnsupportedGapAndTrustsSmallOnes)
{
    const auto examine = [](int size, double blind, bool use_ctpc) {
        HandMade event(blind_wires(Dice(0), blind));
        Cluster& cluster = event.add(chains(facing_tracks(size, size, 100)));
        event.add(cluster, {});
        const Capture lines;
        const std::vector<int> groups = cluster.examine_graph(use_ctpc);
        return std::pair(groups, lines.text());
    };
    const auto whole = std::pair(std::vector<int>{}, std::string("Test: face 0\nTest: num components 1\n"));
    EXPECT_EQ(examine(201, 0, true),
              std::pair(std::vector{0, 1, -1}, std::string("Test: face 0\nTest: num components 2\n")));
    EXPECT_EQ(examine(201, 1, true), whole);
    EXPECT_EQ(examine(201, 0, false), whole);
    EXPECT_EQ(examine(200, 0, true), whole);
}

TEST(Bridging, AGraphThatFailsIsNotKeptHalfMade)
{
    // Without an anode, the bridge between two far blobs cannot ask which channels are dead.
    HandMade event({.with_anode = false});
    const Cluster& cluster = event.add(blob_per_point({Point{500, 100, 2000}, Point{500, 100, 2300}}));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THAT(error_from<std::exception>([&] { cluster.Create_graph(true); }),
                    testing::HasSubstr("Anode is null"));
    }
}

TEST(Bridging, EqualsAllPairsOnALatticeWhereManyLinksAreRefused)
{
    // Every side of every square ties, and with half the wires blind, many links between far points are
    // refused, so that trees of the forest wait long for their next piece.
    std::vector<std::vector<Point>> pieces;
    for (int at = 0; at < 150; ++at)
        pieces.push_back({centre + Vector(0, 40 * (at % 12), 40 * (at / 12))});
    Dice dice(5);
    std::ranges::copy(broken_track(dice, {300, 201}), std::back_inserter(pieces));
    expect_plain_bridging(pieces, blind_wires(dice, 0.5));
}

/// Rearrangements of the order in which the pieces' pairs are offered: none, reversed, and shuffled.
std::vector<std::function<void(std::vector<std::uint32_t>&)>> orders_of_offer()
{
    const auto shuffled = [](unsigned seed) {
        return [seed](std::vector<std::uint32_t>& pieces) {
            Dice dice(seed);
            for (std::size_t at = pieces.size(); at > 1; --at)
                std::swap(pieces[at - 1], pieces[dice.between(0, static_cast<int>(at) - 1)]);
        };
    };
    return {{},
            [](std::vector<std::uint32_t>& pieces) { std::ranges::reverse(pieces); },
            shuffled(1),
            shuffled(2)};
}

TEST(Bridging, TheSameBridgesInAnyOrderOfOfferAndHoweverFewPairsMayWait)
{
    // Specks seen only by their own wires, whose far links are mostly refused, beside a broken track, and
    // a lattice whose sides tie: pairs of equal length leave the queue in an order that follows the order
    // of offer, and the pairs that cannot wait are searched at once, yet the bridges are those of all pairs.
    Dice dice(7);
    std::vector<std::vector<Point>> specks = broken_track(dice, {501, 250, 501});
    add_specks(dice, 150, 60, specks);
    std::vector<Point> all;
    for (const std::vector<Point>& piece : specks)
        all.insert(all.end(), piece.begin(), piece.end());
    std::vector<std::vector<Point>> lattice;
    for (int at = 0; at < 150; ++at)
        lattice.push_back({centre + Vector(0, 40 * (at % 12), 40 * (at / 12))});

    for (const auto& [pieces, detector] :
         {std::pair{specks, HandMadeOptions{.channels = channels_seeing(all)}},
          {lattice, blind_wires(dice, 0.5)}}) {
        HandMade event(detector);
        const Cluster& cluster = event.add(chains(pieces));
        PlainBridging whole(pieces);
        const line_test_t unsupported = unsupported_line_test(event.grouping());
        whole.bridge(
            {.refuses_closest = unsupported, .refuses_directional = unsupported, .long_link_factor = 1.1});
        for (const std::size_t waiting : {0, 1, 40, 1 << 22}) {
            for (std::size_t order = 0; const auto& reorder : orders_of_offer()) {
                MCUGraph graph = cluster.close_graph();
                bridge_components(
                    cluster,
                    {.refuses_closest = unsupported,
                     .refuses_directional = unsupported,
                     .long_link_factor = 1.1,
                     .closest_refused_from = unsupported_line_reach(event.grouping()),
                     .closest_refused_between = unsupported_line_refusals(event.grouping()).between,
                     .pairs_waiting_at_most = waiting,
                     .reorder_offers = reorder},
                    graph);
                EXPECT_EQ(edges_of(graph), edges_of(whole.graph))
                    << pieces.size() << " pieces, " << waiting << " waiting, order " << order++;
            }
        }
    }
}

TEST(Bridging, EqualsAllPairsWhereFarGroupsOfPiecesAreToldTogether)
{
    // Specks strewn over metres of a quiet view, whose far links are refused by the places near their ends,
    // and clumps of specks, each far from a speck of its own that charge beside the cluster joins it to: the
    // clumps are asked of together, and the speck's links to them are valid, so that a clump told refused
    // for the wrong boxes loses a bridge.
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        std::vector<std::vector<Point>> pieces;
        for (int speck = 0; speck < 250; ++speck)
            pieces.push_back({centre + dice.offset(1500)});
        std::vector<Point> all;
        for (int clump = 0; clump < 4; ++clump) {
            const Point middle = centre + dice.offset(1500);
            const Vector away = dice.offset(1).norm();
            const Point speck = middle + away * dice.real(1000, 1400);
            pieces.push_back({speck});
            for (int member = 0; member < 12; ++member)
                pieces.push_back({middle + dice.offset(8)});
            for (double along = 0; along <= distance(middle, speck); along += 3)
                all.push_back(middle + away * along);
        }
        for (const std::vector<Point>& piece : pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        expect_plain_bridging(pieces, {.channels = channels_seeing(all)});
    }
}

TEST(Bridging, RefusesAClusterWhosePiecesNeedMorePairsComparedThanAllowed)
{
    // Thirty points 100 mm apart, where no wire supports a line: no link is valid, so all 435 pairs are
    // compared, those that need no search to tell it as well. Two squares side by side, 40 mm a side, where
    // every line is supported: the seven sides are compared before their ties are seen, and the forest of
    // ties compares more pairs than that.
    std::vector<std::vector<Point>> row;
    for (const Point& point : row_of(30, centre, {0, 100, 0}))
        row.push_back({point});
    std::vector<std::vector<Point>> squares;
    for (int at = 0; at < 6; ++at)
        squares.push_back({centre + Vector(0, 40 * (at % 3), 40 * (at / 3))});
    const std::string untied =
        "a cluster falls into 30 pieces, and more than 434 pairs of them must be compared";
    const std::string tied = "a cluster falls into 6 pieces with links of equal length, and more than 7 "
                             "pairs of them must be compared";
    for (const auto& [pieces, blind, at_most, refusal] :
         {std::tuple{row, 0.0, 435, std::string()}, {row, 0.0, 434, untied}, {squares, 1.0, 7, tied}}) {
        HandMade event(blind_wires(Dice(0), blind));
        const Cluster& cluster = event.add(chains(pieces));
        const line_test_t unsupported = unsupported_line_test(event.grouping());
        MCUGraph graph = cluster.close_graph();
        const auto bridge = [&] {
            bridge_components(cluster,
                              {.refuses_closest = unsupported,
                               .refuses_directional = unsupported,
                               .closest_refused_between = unsupported_line_refusals(event.grouping()).between,
                               .pairs_compared_at_most = static_cast<std::size_t>(at_most)},
                              graph);
        };
        if (refusal.empty())
            EXPECT_NO_THROW(bridge());
        else
            EXPECT_EQ(error_from<ValueError>(bridge), refusal);
    }
}

TEST(Bridging, APieceWithoutAFinitePointIsBridgedToNothing)
{
    // Points that lack z: a piece of them has no box, and the search for bridges must still end.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Point> finite{Point{500, 100, 2000}, Point{500, 400, 2000}, Point{800, 100, 2000}};
    for (const bool all_lack_z : {false, true}) {
        std::vector<Point> points = finite;
        points.push_back({500, 100, nan});
        if (all_lack_z) {
            for (Point& point : points)
                point = {point.x(), point.y(), nan};
        }
        HandMade event({.with_anode = false});
        const Cluster& cluster = event.add(blob_per_point(points));
        MCUGraph graph = cluster.close_graph();
        bridge_components(cluster, {}, graph);
        if (all_lack_z)
            EXPECT_EQ(graph.edge_list().size(), cluster.close_graph().edge_list().size());
        else
            EXPECT_EQ(count_components(graph.component_labels()), 2);
    }
}

TEST(Bridging, JoinsThousandsOfPiecesWhetherOrNotLinksTie)
{
    // Single points: scattered, no two links are equally long; on a 40 mm lattice the sides of every square
    // tie, and the forest is one of lattice sides.
    const auto pieces = [](int npoints, bool lattice) {
        Dice dice(0);
        std::vector<Point> points;
        for (int at = 0; at < npoints; ++at)
            points.push_back(centre +
                             (lattice ? Vector(0, 40 * (at % 110), 40 * (at / 110)) : dice.offset(1000)));
        return points;
    };
    HandMade event;
    const Cluster& scattered = event.add({{.points = pieces(12'100, false)}});
    MCUGraph unlinked(scattered.npoints());
    bridge_components(scattered, {}, unlinked);
    EXPECT_EQ(count_components(unlinked.component_labels()), 1);

    const Cluster& lattice = event.add({{.points = pieces(12'100, true)}});
    MCUGraph unlinked_lattice(lattice.npoints());
    bridge_components(lattice, {}, unlinked_lattice);
    EXPECT_EQ(count_components(unlinked_lattice.component_labels()), 1);
    EXPECT_EQ(unlinked_lattice.edge_list().size(), lattice.npoints() - 1);
    for (const auto& edge : unlinked_lattice.edge_list())
        ASSERT_FLOAT_EQ(edge.weight, 40);
}

} // namespace
