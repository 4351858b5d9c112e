#include "geometry/Bridging.h"

#include "geometry/DisjointSets.h"
#include "geometry/SpanningForest.h"
#include "index/BoxTree.h"
#include "index/GapBands.h"

#include <map>
#include <numeric>
#include <optional>
#include <queue>
#include <span>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

namespace {

/// A connected component as a cloud of its own.
struct Piece {
    Simple3DPointCloud cloud;
    std::vector<std::size_t> global_indices;
    BoundingBox box;

    std::size_t size() const { return global_indices.size(); }
};

/// Two pieces, the first before the second.
using PiecePair = std::pair<std::uint32_t, std::uint32_t>;

/// What the search finds between two pieces; links that a line test refused are invalid.
struct PairLinks {
    Link closest;
    Link forward;  ///< found by the first of the pair along its direction
    Link backward; ///< found by the second
};

/// Every link shorter than this becomes an edge, whichever forest the pair belongs to.
constexpr double short_link = 30 * mm;

/// A probe looks this far along a direction, and for points this near to it.
constexpr double probe_length = 800 * mm;
constexpr double probe_miss = 30 * mm;

/// No point farther than this from its start can a probe find, since its directions are of unit length. The
/// factor leaves room for the rounding of the steps and of the distances.
constexpr double probe_reach = (probe_length + probe_miss) * (1 + 1e-9);

/// The reach within which the box tree looks for pairs to probe. A banded gap falls short of the true gap by
/// a part in 10⁹ at most, and the tree's own test of a reach by less, so every pair whose banded gap is
/// within `probe_reach` lies within this.
constexpr double probe_search_reach = probe_reach * (1 + 1e-6);

/// A line test refuses a line for want of evidence at 8 of its points, which a line shorter than this may
/// not have, so no reach is shorter. Refusals are looked for from the first band of pairs beyond it.
constexpr double least_refusal_reach = 70 * mm;

/// Links are looked for only between the pairs that could lay an edge: those that could join two trees of
/// the plain forest, those close enough for a short link, and those large enough to probe. So a cluster of
/// many pieces costs about as many searches as it has pieces, not as it has pairs.
class Bridging {
public:
    Bridging(const Cluster& cluster, const BridgingRules& rules, std::vector<ComponentInfo> components)
        : m_cluster(cluster), m_rules(rules), m_pieces(components.size())
    {
        for (ComponentInfo& component : components) {
            Piece& piece = m_pieces[component.component_id];
            piece.global_indices = std::move(component.vertex_indices);
            for (const std::size_t vertex : piece.global_indices) {
                piece.cloud.add(cluster.point3d(vertex));
                piece.box.extend(cluster.point3d(vertex));
            }
        }
    }

    void add_bridges(MCUGraph& graph)
    {
        const std::vector<PiecePair> plain = plain_forest();
        const std::vector<PiecePair> directional = directional_forest();
        const auto chosen = [](const std::vector<PiecePair>& forest, const PiecePair& pair) {
            return std::ranges::binary_search(forest, pair);
        };

        // The pairs that lay edges, in the order of all pairs
        std::vector<PiecePair> laying = plain;
        laying.insert(laying.end(), directional.begin(), directional.end());
        for (const auto& [key, links] : m_links) {
            if (links.closest.length < short_link) laying.push_back(pair_of(key));
        }
        std::ranges::sort(laying);
        laying.erase(std::unique(laying.begin(), laying.end()), laying.end());

        for (const PiecePair& pair : laying) {
            const auto [j, k] = pair;
            const PairLinks& links = m_links.at(key_of(pair));
            std::vector<MCUGraph::Edge> added;
            const auto add = [&](const Link& link, double long_link_factor) {
                if (!link.valid()) return;
                const MCUGraph::Edge edge = edge_of(j, k, link, long_link_factor);
                if (std::ranges::find(added, edge) != added.end()) return;
                added.push_back(edge);
                graph.add_new_edge(edge.source, edge.target, edge.weight);
            };
            if (links.closest.length < short_link || chosen(plain, pair)) add(links.closest, 1);
            if (chosen(directional, pair) && links.closest.valid()) {
                add(links.forward, m_rules.long_link_factor);
                add(links.backward, m_rules.long_link_factor);
            }
        }
    }

private:
    static std::uint64_t key_of(const PiecePair& pair)
    {
        return std::uint64_t(pair.first) << 32 | pair.second;
    }
    static PiecePair pair_of(std::uint64_t key)
    {
        return {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
    }

    /// The links of a pair, looked for at the first question.
    const PairLinks& links(const PiecePair& pair)
    {
        const auto [at, fresh] = m_links.try_emplace(key_of(pair));
        if (fresh) at->second = find_links(pair.first, pair.second);
        return at->second;
    }

    /// Which closest links of the pairs that are not probed are kept. A refused one lays no edge, and
    /// neither does one too long to become an edge unless its pair is chosen.
    enum class Kept { if_valid, if_short };

    /// Whether `closest_refused_between` was asked of a pair already, and could not tell.
    enum class Told { not_asked, not_sure };

    /// The closest link of a pair. The links of a pair that is probed are always kept.
    Link closest_link(const PiecePair& pair, Kept kept, Told told = Told::not_asked)
    {
        if (const auto at = m_links.find(key_of(pair)); at != m_links.end()) return at->second.closest;
        return new_closest_link(pair, kept, told);
    }

    /// The same for a pair not looked at yet.
    Link new_closest_link(const PiecePair& pair, Kept kept, Told told = Told::not_asked)
    {
        if (told == Told::not_asked && refused_wherever_found(pair)) return {};
        const PairLinks found = find_links(pair.first, pair.second);
        const bool keep = kept == Kept::if_valid ? found.closest.valid() : found.closest.length < short_link;
        if (keep || worth_probing(pair.first, pair.second)) m_links.emplace(key_of(pair), found);
        return found.closest;
    }

    PairLinks find_links(std::size_t j, std::size_t k) const
    {
        const Piece& one = m_pieces[j];
        const Piece& two = m_pieces[k];
        const auto test = [&](Link& link, const line_test_t& refuses) {
            if (link.valid() && refuses && refuses(one.cloud.point(link.first), two.cloud.point(link.second)))
                link = {};
        };

        PairLinks links;
        const auto [a, b, length] = one.cloud.get_closest_points(two.cloud);
        links.closest = {a, b, length};
        const bool probed = worth_probing(j, k);
        if (probed || m_rules.test_unprobed) test(links.closest, m_rules.refuses_closest);
        if (!probed) return links;

        if (const auto [hit, dis] = probe(one, a, two); hit >= 0) links.forward = {a, hit, dis};
        if (const auto [hit, dis] = probe(two, b, one); hit >= 0) links.backward = {hit, b, dis};
        test(links.forward, m_rules.refuses_directional);
        test(links.backward, m_rules.refuses_directional);
        return links;
    }

    /// Whether the line test must refuse the closest link of a pair that is not probed, wherever in the two
    /// pieces the search would find it. Such a link lays no edge and is not kept, as a refused one.
    bool refused_wherever_found(const PiecePair& pair) const
    {
        const auto [j, k] = pair;
        return m_rules.closest_refused_between && m_rules.refuses_closest && m_rules.test_unprobed &&
               !worth_probing(j, k) && m_rules.closest_refused_between(m_pieces[j].box, m_pieces[k].box);
    }

    /// Only large pieces have a direction.
    bool worth_probing(std::size_t j, std::size_t k) const
    {
        const std::size_t n1 = m_pieces[j].size();
        const std::size_t n2 = m_pieces[k].size();
        return (m_pieces.size() < 100 && n1 > 100 && n2 > 100 && n1 + n2 > 400) ||
               (m_rules.always_probe_large && n1 > 500 && n2 > 500);
    }

    /// Looks for `target` straight ahead of a point of `source`.
    std::pair<int, double> probe(const Piece& source, int from, const Piece& target) const
    {
        const geo_point_t start = source.cloud.point(from);
        // The direction costs far more than a look at the nearest point, which tells whether any is in reach.
        constexpr std::pair<int, double> none{-1, invalid_dist};
        if (distance(start, target.cloud.get_closest_kvpoint(start).second) > probe_reach) return none;

        const geo_vector_t outward = -direction_at(source, from);
        return target.cloud.get_closest_point_along_vec(start, outward, probe_length, 50 * mm, 7.5_deg,
                                                        probe_miss);
    }

    /// The direction of a piece around one of its points. A piece is often nearest to several others at the
    /// same point, so each is found once.
    geo_vector_t direction_at(const Piece& piece, int point) const
    {
        const auto [at, fresh] = m_directions.try_emplace({&piece, point});
        if (fresh) {
            at->second = m_cluster.vhough_transform(piece.cloud.point(point), 300 * mm,
                                                    Cluster::HoughParamSpace::theta_phi, &piece.cloud,
                                                    piece.global_indices);
        }
        return at->second;
    }

    /// The pairs that pass the probe gate and lie within a probe's reach, in order. Both of each have more
    /// than a hundred points.
    std::vector<PiecePair> probed_pairs() const
    {
        std::vector<std::uint32_t> large;
        std::vector<BoundingBox> boxes;
        for (std::uint32_t j = 0; j < m_pieces.size(); ++j) {
            if (m_pieces[j].size() <= 100) continue;
            large.push_back(j);
            boxes.push_back(m_pieces[j].box);
        }
        // The box gap that settles the reach is the banded one; the tree finds every pair that it could keep.
        std::vector<PiecePair> pairs;
        BoxTree(std::move(boxes))
            .for_each_pair_within(probe_search_reach, [&](std::size_t one, std::size_t two) {
                const bool in_reach =
                    banded_gap(m_pieces[large[one]].box, m_pieces[large[two]].box) <= probe_reach;
                if (in_reach && worth_probing(large[one], large[two]))
                    pairs.emplace_back(large[one], large[two]);
            });
        return pairs;
    }

    /// The pairs whose closest links span the pieces at the least length of their directional links.
    /// A pair whose closest link was refused counts as not chosen, whichever link won it its place.
    std::vector<PiecePair> directional_forest()
    {
        FlatGraph<double> candidates(m_pieces.size());
        for (const PiecePair& pair : probed_pairs()) {
            const PairLinks& found = links(pair);
            const Link& link = std::ranges::min(found.forward, found.backward, {}, &Link::length);
            if (link.valid()) candidates.add_new_edge(pair.first, pair.second, link.length);
        }
        return sorted_pairs(spanning_pairs(candidates));
    }

    /// The pairs whose valid closest links span the pieces at their least length.
    std::vector<PiecePair> plain_forest();

    /// Where lengths tie, the forest is the one that Prim's method finds among all pairs. It asks only for
    /// the pairs of one tree that could change it, and of their links only those that could lay edges are
    /// kept; those of the chosen pairs are found again.
    std::vector<PiecePair> forest_of_ties(const std::vector<std::size_t>& trees)
    {
        std::vector<BoundingBox> boxes;
        for (const Piece& piece : m_pieces)
            boxes.push_back(piece.box);
        const std::vector<std::vector<std::uint32_t>> looked_at = partners_looked_at();
        std::size_t compared = 0;
        const pair_weight_t length_of = [&](std::size_t j, std::size_t k) -> std::optional<double> {
            count_compared(compared, " with links of equal length");
            const PiecePair pair{static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k)};
            const Link link = std::ranges::binary_search(looked_at[j], pair.second)
                                  ? m_links.at(key_of(pair)).closest
                                  : new_closest_link(pair, Kept::if_short);
            if (!link.valid()) return std::nullopt;
            return link.length;
        };
        // A link joins points of the two pieces' boxes, so it is never shorter than their banded gap, which
        // `spanning_pairs_of_boxes` takes as given.
        std::vector<PiecePair> forest = sorted_pairs(spanning_pairs_of_boxes(boxes, trees, length_of));
        for (const PiecePair& pair : forest)
            links(pair);
        return forest;
    }

    /// For each piece, the later pieces of the pairs looked at so far, in order. Each pair is asked for once
    /// while ties are settled, and far more are asked for than were looked at before: a look in a short
    /// sorted list of each piece's partners costs less than one in the table of links.
    std::vector<std::vector<std::uint32_t>> partners_looked_at() const
    {
        std::vector<std::vector<std::uint32_t>> looked_at(m_pieces.size());
        for (const auto& [key, links] : m_links)
            looked_at[pair_of(key).first].push_back(pair_of(key).second);
        for (std::vector<std::uint32_t>& partners : looked_at)
            std::ranges::sort(partners);
        return looked_at;
    }

    /// Counts one more pair compared, and refuses the cluster, named by its pieces and by what
    /// `description` adds, beyond the rules' limit.
    void count_compared(std::size_t& compared, const char* description) const
    {
        if (++compared > m_rules.pairs_compared_at_most)
            raise<ValueError>(
                "a cluster falls into %d pieces%s, and more than %d pairs of them must be compared",
                m_pieces.size(), description, m_rules.pairs_compared_at_most);
    }

    static std::vector<PiecePair> sorted_pairs(const std::vector<std::pair<std::size_t, std::size_t>>& pairs)
    {
        std::vector<PiecePair> sorted;
        for (const auto& [j, k] : pairs)
            sorted.emplace_back(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k));
        std::ranges::sort(sorted);
        return sorted;
    }

    class CheapestFirstForest;

    /// The reach of a piece whose links the line test may not refuse: longer than any box gap.
    static constexpr double never_refused = invalid_dist;

    /// For each piece, a length from which the line test refuses the closest link of every pair that it
    /// belongs to, or `never_refused`. Such a pair is never probed, since the piece is too small.
    std::vector<double> refusal_reaches() const
    {
        std::vector<double> reaches(m_pieces.size(), never_refused);
        if (!m_rules.refuses_closest || !m_rules.test_unprobed || !m_rules.closest_refused_from)
            return reaches;
        for (std::size_t j = 0; j < m_pieces.size(); ++j) {
            if (m_pieces[j].size() <= 100) reaches[j] = m_rules.closest_refused_from(m_pieces[j].box);
        }
        return reaches;
    }

    /// More than the box gap of any two pieces. A piece without a finite point has an empty box, which pairs
    /// with none, so it is bridged to nothing, and no band needs to reach it.
    double widest_gap() const
    {
        BoundingBox all;
        for (const Piece& piece : m_pieces)
            all.extend(piece.box);
        if (all.empty()) return 1;
        double sum = 0;
        for (std::size_t axis = 0; axis < 3; ++axis)
            sum += (all.high[axis] - all.low[axis]) * (all.high[axis] - all.low[axis]);
        return std::sqrt(sum) + 1;
    }

    /// The pieces in the order in which their pairs are offered to the plain forest. No bridge depends on
    /// it (see `CheapestFirstForest`): the lower x edge of their boxes is a fixed choice, and no more.
    std::vector<std::uint32_t> order_of_offer() const
    {
        std::vector<std::uint32_t> pieces(m_pieces.size());
        std::iota(pieces.begin(), pieces.end(), 0);
        std::ranges::sort(pieces, {}, [&](std::uint32_t j) { return m_pieces[j].box.low[0]; });
        if (m_rules.reorder_offers) m_rules.reorder_offers(pieces);
        return pieces;
    }

    MCUGraph::Edge edge_of(std::size_t j, std::size_t k, const Link& link, double long_link_factor) const
    {
        return {static_cast<std::uint32_t>(m_pieces[j].global_indices[link.first]),
                static_cast<std::uint32_t>(m_pieces[k].global_indices[link.second]),
                static_cast<float>(link.length > 50 * mm ? link.length * long_link_factor : link.length)};
    }

    const Cluster& m_cluster;
    const BridgingRules& m_rules;
    std::vector<Piece> m_pieces;
    std::unordered_map<std::uint64_t, PairLinks> m_links; ///< the pairs looked at so far that could lay edges
    mutable std::map<std::pair<const Piece*, int>, geo_vector_t> m_directions;
};

/// Kruskal's method over the pairs, from the cheapest up, where a pair's box gap stands for its length
/// until the pair could still join two trees. Far pairs are thus never searched or tested.
///
/// A pair is passed over only when its pieces are joined already by links shorter than its box gap, or
/// by links as long as the gap where the shorter ones alone join them: then its own link is the longest
/// on a loop, lies in no minimum spanning forest, and could tie with none of their links. Pairs closer
/// than the short link are always searched, since their links become edges anyway. The forest is the
/// same whichever method finds it as long as it is the only one, up to links shorter than the short
/// link, which become edges whether chosen or not. A link as long as a chosen one that would join two
/// of the trees of the shorter links closes a loop of equally long links, so there are two forests:
/// then nothing is chosen. Equal lengths that close no such loop leave the forest as it is.
///
/// Pairs are offered in bands of box gap. One in a band whose pieces are joined already, by links
/// shorter than the band begins, cannot win. While the band is offered no tree grows, so every pair
/// offered could still win: one that finds the queue full is searched at once, and only its valid link
/// waits. That spares nothing but the memory of the pairs that would wait, since a search gives the same
/// link whenever it is made, and the links still join trees cheapest first.
///
/// Within a band the pairs are offered in the order of `order_of_offer`, and pairs of one length leave
/// the queue in an order that follows it; yet none of them is searched, chosen or found to tie by what
/// the others of its length did. When the first of a length leaves, the trees are those of the shorter
/// links, and a pair of that length is searched, and its link joins two trees or ties with a chosen one,
/// exactly where its pieces lie apart in those trees. Which of two such links that close a loop is chosen
/// follows the order, but then the forest is left to Prim's method, or both are shorter than the short
/// link and become edges anyway. So the order changes no bridge, only which pairs find the queue full.
class Bridging::CheapestFirstForest {
public:
    explicit CheapestFirstForest(Bridging& bridging)
        : m_bridging(bridging),
          m_piece_at(bridging.order_of_offer()),
          m_bands(boxes_in_order()),
          m_trees(bridging.m_pieces.size()),
          m_ntrees(bridging.m_pieces.size()),
          m_shorter_trees(bridging.m_pieces.size())
    {
        for (const std::uint32_t at : m_bands.members())
            m_member_boxes.push_back(&bridging.m_pieces[m_piece_at[at]].box);
    }

    /// The forest, in order, or nothing where links tie for it.
    std::optional<std::vector<PiecePair>> choose()
    {
        const double widest = m_bridging.widest_gap();
        for (double low = 0, high = short_link;; low = high, high *= 2) {
            offer_band(low, high);
            const bool last = high > widest;
            while (!m_waiting.empty() && (last || m_waiting.top().length < high))
                consider(take_cheapest());
            if (last || m_ntrees == 1) break;
        }
        if (m_tied) return std::nullopt;
        std::vector<PiecePair> chosen;
        for (const Candidate& candidate : m_chosen)
            chosen.push_back(candidate.pair);
        std::ranges::sort(chosen);
        return chosen;
    }

    /// For each piece, the first piece of its tree. Every pair of pieces is either searched or joined by
    /// the time the forest is chosen, so the trees are the pieces that valid links connect.
    std::vector<std::size_t> trees()
    {
        std::vector<std::size_t> tree_of(m_bridging.m_pieces.size());
        for (std::size_t j = 0; j < tree_of.size(); ++j)
            tree_of[j] = m_trees.first_of_group(j);
        return tree_of;
    }

private:
    struct Candidate {
        double length; ///< the box gap, until the link is known
        bool known;
        Told told = Told::not_asked;
        PiecePair pair;
    };
    struct Later {
        bool operator()(const Candidate& a, const Candidate& b) const { return a.length > b.length; }
    };

    /// Shorter than any link, the longest chosen link until one is chosen.
    static constexpr double nothing_chosen = -1;

    /// A piece and a group of pieces are asked together only where the group has this many at least, and
    /// is no wider than this part of its gap to the piece: a wider group spans too many directions to be
    /// told, and a smaller one spares too few questions. Neither changes what is bridged.
    static constexpr std::uint32_t fewest_told_together = 8;
    static constexpr double widest_group_part = 0.5;

    std::vector<BoundingBox> boxes_in_order() const
    {
        std::vector<BoundingBox> boxes;
        for (const std::uint32_t j : m_piece_at)
            boxes.push_back(m_bridging.m_pieces[j].box);
        return boxes;
    }

    /// Offers each pair whose box gap is at least `low` and less than `high`, unless it cannot win.
    void offer_band(double low, double high)
    {
        if (!m_refused_from && low >= least_refusal_reach) m_refused_from = m_bridging.refusal_reaches();
        std::vector<std::size_t> group(m_piece_at.size());
        for (std::size_t at = 0; at < m_piece_at.size(); ++at)
            group[at] = group_in_band(m_piece_at[at], low);
        const auto offer_pair = [&](std::uint32_t one, std::uint32_t two, double gap) {
            const auto [j, k] = std::minmax(m_piece_at[one], m_piece_at[two]);
            offer({.length = gap, .known = false, .pair = {j, k}});
        };
        if (!may_tell_groups()) {
            m_bands.for_each_pair(low, high, group, offer_pair);
            return;
        }
        const auto told = [&](std::uint32_t one, const BoxHierarchy::Node& node, double gap) {
            const double widest = gap * widest_group_part;
            return node.end - node.begin >= fewest_told_together &&
                   widest * widest >= squared_diagonal(node.box) &&
                   m_bridging.m_rules.closest_refused_toward(
                       m_bridging.m_pieces[m_piece_at[one]].box, node.box,
                       std::span(m_member_boxes).subspan(node.begin, node.end - node.begin));
        };
        // Such a pair would be told refused as it is offered; one that is probed is offered all the same.
        const auto pass_by = [&](std::uint32_t one, std::uint32_t two, double) {
            if (m_bridging.worth_probing(m_piece_at[one], m_piece_at[two])) return false;
            m_bridging.count_compared(m_searched, "");
            return true;
        };
        m_bands.for_each_pair(low, high, group, offer_pair, told, pass_by);
    }

    /// Whether the line test may tell of a piece and a group of pieces together that their links are
    /// refused, as `refused_wherever_found` does of two.
    bool may_tell_groups() const
    {
        const BridgingRules& rules = m_bridging.m_rules;
        return rules.closest_refused_toward && rules.closest_refused_between && rules.refuses_closest &&
               rules.test_unprobed;
    }

    static double squared_diagonal(const BoundingBox& box)
    {
        double sum = 0;
        for (std::size_t axis = 0; axis < 3; ++axis)
            sum += (box.high[axis] - box.low[axis]) * (box.high[axis] - box.low[axis]);
        return sum;
    }

    /// A piece's tree, or none for a piece whose every link is refused from `low` on.
    std::size_t group_in_band(std::uint32_t piece, double low)
    {
        const bool all_refused = m_refused_from && (*m_refused_from)[piece] <= low;
        return all_refused ? GapBands::alone : m_trees.first_of_group(piece);
    }

    void offer(Candidate candidate)
    {
        // A pair whose link the line test must refuse joins nothing and lays nothing whenever it is
        // searched, so it is looked at now, as one that finds the queue full would be, and spares the queue.
        if (could_join_or_tie(candidate)) {
            if (m_bridging.refused_wherever_found(candidate.pair)) {
                m_bridging.count_compared(m_searched, "");
                return;
            }
            candidate.told = Told::not_sure;
        }
        if (m_waiting.size() < m_bridging.m_rules.pairs_waiting_at_most)
            m_waiting.push(candidate);
        else
            consider(candidate);
    }

    Candidate take_cheapest()
    {
        const Candidate candidate = m_waiting.top();
        m_waiting.pop();
        return candidate;
    }

    /// Searches a pair that could win, and lets its valid link wait; joins two trees by a known link, or
    /// notes that it ties with a chosen one.
    void consider(const Candidate& candidate)
    {
        const auto [j, k] = candidate.pair;
        if (!candidate.known) {
            if (could_join_or_tie(candidate)) search(candidate);
        } else if (!m_trees.joined(j, k)) {
            join(candidate);
        } else if (candidate.length >= short_link && could_tie(candidate)) {
            m_tied = true;
        }
    }

    /// Whether a pair not searched yet could lay an edge, join two trees, or tie with a chosen link.
    bool could_join_or_tie(const Candidate& candidate)
    {
        return candidate.length < short_link ||
               !m_trees.joined(candidate.pair.first, candidate.pair.second) || could_tie(candidate);
    }

    void search(const Candidate& candidate)
    {
        m_bridging.count_compared(m_searched, "");
        if (const Link link = m_bridging.closest_link(candidate.pair, Kept::if_valid, candidate.told);
            link.valid())
            m_waiting.push({.length = link.length, .known = true, .pair = candidate.pair});
    }

    void join(const Candidate& candidate)
    {
        m_trees.join(candidate.pair.first, candidate.pair.second);
        --m_ntrees;
        m_longest_chosen = candidate.length;
        m_chosen.push_back(candidate);
    }

    /// Whether a link as long as the longest chosen one would join two trees of the shorter links alone.
    bool could_tie(const Candidate& candidate)
    {
        if (candidate.length != m_longest_chosen) return false;
        for (; m_chosen[m_nshorter].length < m_longest_chosen; ++m_nshorter)
            m_shorter_trees.join(m_chosen[m_nshorter].pair.first, m_chosen[m_nshorter].pair.second);
        return !m_shorter_trees.joined(candidate.pair.first, candidate.pair.second);
    }

    Bridging& m_bridging;
    std::vector<std::uint32_t> m_piece_at; ///< the piece at each position of the order of offer
    GapBands m_bands;
    std::vector<const BoundingBox*> m_member_boxes; ///< the pieces' boxes in the order of `m_bands.members()`
    std::optional<std::vector<double>> m_refused_from; ///< looked for from the first band that it can prune
    std::priority_queue<Candidate, std::vector<Candidate>, Later> m_waiting;

    DisjointSets m_trees;
    std::size_t m_ntrees;
    std::vector<Candidate> m_chosen; ///< in the order chosen, so by length
    double m_longest_chosen = nothing_chosen;
    bool m_tied = false;
    std::size_t m_searched = 0;

    /// The trees that the first `m_nshorter` chosen links make, brought up to those shorter than the
    /// longest chosen one when needed: a link as long as that one competes with a chosen link only if it
    /// would join two of them.
    DisjointSets m_shorter_trees;
    std::size_t m_nshorter = 0;
};

std::vector<PiecePair> Bridging::plain_forest()
{
    CheapestFirstForest cheapest_first(*this);
    if (std::optional<std::vector<PiecePair>> forest = cheapest_first.choose()) return *forest;
    return forest_of_ties(cheapest_first.trees());
}

} // namespace

void bridge_components(const Cluster& cluster, const BridgingRules& rules, MCUGraph& graph)
{
    const std::vector<int> labels = graph.component_labels();
    if (count_components(labels) > 1) Bridging(cluster, rules, components_of(labels)).add_bridges(graph);
}

std::vector<int> components_of_blobs(const Cluster& cluster, const std::vector<int>& point_labels)
{
    std::vector<int> blob_labels;
    for (const Blob* blob : cluster.children()) {
        const Cluster::index_range_t points = cluster.get_blob_indices(blob);
        blob_labels.push_back(points.empty() ? -1 : point_labels[points.back()]);
    }
    return blob_labels;
}

} // namespace Korvex::PointCloud::Facade
