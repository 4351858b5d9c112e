#include "geometry/SpanningForest.h"

#include "index/BoxHierarchy.h"

#include <boost/graph/detail/d_ary_heap.hpp>
#include <boost/graph/prim_minimum_spanning_tree.hpp>

#include <algorithm>
#include <map>
#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

/// Prim's method over all pairs of boxes, step for step as Boost's runs it over a graph of the linked pairs:
/// each run is Dijkstra's scheme with the weight alone as the key, in a 4-ary indirect heap; it takes the
/// vertex of the least key, meets its neighbours in ascending order, discovers and pushes each white one,
/// and lowers the key of a gray one, and moves it up the heap, only when the weight is strictly less. The
/// heap here is Boost's own, with a key and a place for each vertex, and it is given the same pushes, pops
/// and updates with the same keys in the same order, so among equal keys it yields the vertices in the
/// same order, and the trees are the same edge for edge.
///
/// A pair is looked at only where it could change something. From a taken vertex u:
/// - a black neighbour is finished, and nothing happens to it;
/// - a gray neighbour v changes only if the weight of u-v is less than its key; no weight is less than the
///   gap of the two boxes, so where the gap is not below the key, nothing would change, linked or not;
/// - a white neighbour is discovered if the pair is linked at all, so each one is asked.
/// The pairs that remain are found through a hierarchy of the boxes, in which each node knows how many of
/// its vertices are white and the largest key of its gray ones: a node without white vertices whose box is
/// no nearer to u than that key holds no vertex that could change. Each of u's neighbours changes only
/// itself, so they can all be found before the first one is looked at.
///
/// Boost's runs start from the smallest vertex of each connected component, in ascending order; so does a
/// run from each vertex that no earlier run reached. What a run does not reach stays white and keeps the
/// largest key, as Boost's fresh start of each run would leave it.
class PrimOverBoxes {
public:
    PrimOverBoxes(const std::vector<BoundingBox>& boxes, const pair_weight_t& weight_of)
        : m_boxes(boxes),
          m_weight_of(weight_of),
          m_key(boxes.size(), std::numeric_limits<double>::max()),
          m_place(boxes.size()),
          m_predecessor(boxes.size()),
          m_colour(boxes.size(), Colour::white),
          m_hierarchy(boxes, all_vertices(boxes.size())),
          m_leaf_of(boxes.size())
    {
        std::iota(m_predecessor.begin(), m_predecessor.end(), 0);
        const std::vector<BoxHierarchy::Node>& nodes = m_hierarchy.nodes();
        for (std::uint32_t at = 0; at < nodes.size(); ++at) {
            m_nodes.push_back({nodes[at].end - nodes[at].begin});
            if (!nodes[at].leaf()) continue;
            for (std::uint32_t item = nodes[at].begin; item < nodes[at].end; ++item)
                m_leaf_of[m_hierarchy.members()[item]] = at;
        }
    }

    std::vector<std::pair<std::size_t, std::size_t>> pairs()
    {
        for (std::size_t root = 0; root < m_boxes.size(); ++root) {
            if (m_colour[root] == Colour::white) grow_from(root);
        }
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t vertex = 0; vertex < m_boxes.size(); ++vertex) {
            if (m_predecessor[vertex] != vertex) pairs.push_back(std::minmax(vertex, m_predecessor[vertex]));
        }
        return pairs;
    }

private:
    enum class Colour : std::uint8_t { white, gray, black };

    /// What a node of the hierarchy knows of its vertices.
    struct Colours {
        std::size_t nwhite = 0;
        double largest_gray_key = -std::numeric_limits<double>::infinity();
    };

    static std::vector<std::uint32_t> all_vertices(std::size_t count)
    {
        std::vector<std::uint32_t> vertices(count);
        std::iota(vertices.begin(), vertices.end(), 0);
        return vertices;
    }

    using Heap = boost::d_ary_heap_indirect<std::size_t, 4, std::size_t*, double*, std::less<double>>;

    void grow_from(std::size_t root)
    {
        Heap heap(m_key.data(), m_place.data());
        m_key[root] = 0;
        colour(root, Colour::gray);
        heap.push(root);
        while (!heap.empty()) {
            const std::size_t taken = heap.top();
            heap.pop();
            colour(taken, Colour::black);
            for (const std::size_t next : neighbours_that_could_change(taken)) {
                const auto [j, k] = std::minmax(taken, next);
                const std::optional<double> weight = m_weight_of(j, k);
                if (!weight) continue;
                const bool discovered = m_colour[next] == Colour::white;
                const bool lowered = *weight < m_key[next];
                if (lowered) {
                    m_key[next] = *weight;
                    m_predecessor[next] = taken;
                }
                if (discovered) {
                    colour(next, Colour::gray);
                    heap.push(next);
                } else if (lowered) {
                    refresh(m_leaf_of[next]);
                    heap.update(next);
                }
            }
        }
    }

    /// The white vertices, and the gray ones whose key is above their gap to `taken`, ascending.
    std::vector<std::size_t> neighbours_that_could_change(std::size_t taken) const
    {
        const BoundingBox& box = m_boxes[taken];
        const auto passes_over = [&](std::uint32_t at) {
            return m_nodes[at].nwhite == 0 &&
                   !(banded_gap(box, m_hierarchy.nodes()[at].box) < m_nodes[at].largest_gray_key);
        };
        std::vector<std::size_t> found;
        m_hierarchy.walk(passes_over, [&](std::size_t vertex) {
            const bool white = m_colour[vertex] == Colour::white;
            const bool gray_and_near =
                m_colour[vertex] == Colour::gray && banded_gap(box, m_boxes[vertex]) < m_key[vertex];
            if (white || gray_and_near) found.push_back(vertex);
        });
        std::ranges::sort(found);
        return found;
    }

    void colour(std::size_t vertex, Colour colour)
    {
        m_colour[vertex] = colour;
        refresh(m_leaf_of[vertex]);
    }

    /// Brings the counts and keys of a leaf and of all nodes above it up to date.
    void refresh(std::uint32_t leaf)
    {
        const std::vector<BoxHierarchy::Node>& nodes = m_hierarchy.nodes();
        Colours& colours = m_nodes[leaf];
        colours = {};
        for (std::uint32_t item = nodes[leaf].begin; item < nodes[leaf].end; ++item) {
            const std::size_t vertex = m_hierarchy.members()[item];
            if (m_colour[vertex] == Colour::white) ++colours.nwhite;
            if (m_colour[vertex] == Colour::gray)
                colours.largest_gray_key = std::max(colours.largest_gray_key, m_key[vertex]);
        }
        for (std::uint32_t at = nodes[leaf].parent; at != BoxHierarchy::no_parent; at = nodes[at].parent) {
            const Colours& first = m_nodes[at + 1];
            const Colours& second = m_nodes[nodes[at].second_child];
            m_nodes[at].nwhite = first.nwhite + second.nwhite;
            m_nodes[at].largest_gray_key = std::max(first.largest_gray_key, second.largest_gray_key);
        }
    }

    const std::vector<BoundingBox>& m_boxes;
    const pair_weight_t& m_weight_of;
    std::vector<double> m_key;
    std::vector<std::size_t> m_place; ///< of each vertex in the heap
    std::vector<std::size_t> m_predecessor;
    std::vector<Colour> m_colour;
    BoxHierarchy m_hierarchy;
    std::vector<std::uint32_t> m_leaf_of;
    std::vector<Colours> m_nodes; ///< by node of the hierarchy
};

} // namespace

std::vector<ComponentInfo> components_of(const std::vector<int>& labels)
{
    std::vector<ComponentInfo> components;
    for (int id = 0, count = count_components(labels); id < count; ++id)
        components.emplace_back(id);
    for (std::size_t vertex = 0; vertex < labels.size(); ++vertex)
        components[labels[vertex]].add_vertex(vertex);
    return components;
}

std::vector<std::pair<std::size_t, std::size_t>> spanning_pairs(const FlatGraph<double>& temp_graph)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> predecessor(temp_graph.nvertices());
    for (const ComponentInfo& component : components_of(temp_graph.component_labels())) {
        if (component.vertex_indices.size() < 2) continue;

        boost::prim_minimum_spanning_tree(temp_graph, predecessor.data(),
                                          boost::root_vertex(component.min_vertex));
        for (const std::size_t vertex : component.vertex_indices) {
            const auto [src, dst] = std::minmax(vertex, predecessor[vertex]);
            if (src != dst) pairs.emplace_back(src, dst);
        }
    }
    return pairs;
}

std::vector<std::pair<std::size_t, std::size_t>>
spanning_pairs_of_boxes(const std::vector<BoundingBox>& boxes, const std::vector<std::size_t>& groups,
                        const pair_weight_t& weight_of)
{
    // Each run stays within its component, so the components can be grown apart. The vertices of one keep
    // their order, and with it the order in which each vertex meets its neighbours.
    std::map<std::size_t, std::vector<std::size_t>> members;
    for (std::size_t vertex = 0; vertex < boxes.size(); ++vertex)
        members[groups[vertex]].push_back(vertex);

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& [group, vertices] : members) {
        if (vertices.size() < 2) continue;
        std::vector<BoundingBox> group_boxes;
        for (const std::size_t vertex : vertices)
            group_boxes.push_back(boxes[vertex]);
        const pair_weight_t group_weight_of = [&](std::size_t j, std::size_t k) {
            return weight_of(vertices[j], vertices[k]);
        };
        for (const auto& [j, k] : PrimOverBoxes(group_boxes, group_weight_of).pairs())
            pairs.emplace_back(vertices[j], vertices[k]);
    }
    return pairs;
}

void process_mst_deterministically(const FlatGraph<double>& temp_graph, const LinkTable& index_index_dis,
                                   LinkTable& index_index_dis_mst)
{
    for (const auto& [src, dst] : spanning_pairs(temp_graph))
        index_index_dis_mst(src, dst) = index_index_dis(src, dst);
}

} // namespace Korvex::PointCloud::Facade
