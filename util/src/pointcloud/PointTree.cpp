/*
 * Gathers the point clouds of one name from a tree of nodes into a flat view. Points::init() walks
 * down from its node with gather(), and ScopedBase::append() records each node that has the cloud.
 * The view's nodes and clouds stay parallel, in the order of the walk, parents before children.
 */
#include "KorvexUtil/PointTree.h"

#include <boost/container_hash/hash.hpp>

namespace Korvex::PointCloud::Tree {

namespace {

/// Adds `node`, which lies on `level` counted from 1, and the nodes below it that are in scope.
void gather(ScopedBase& view, node_t& node, std::size_t level)
{
    if (node.value.find_pc(view.scope().pcname)) view.append(&node);
    // Depth 1 takes the node alone. Levels start at 1, so depth 0 never matches and the walk goes
    // down to the leaves. A node without the cloud does not stop the walk.
    if (level == view.scope().depth) return;
    for (const auto& child : node.child_nodes())
        gather(view, *child, level + 1);
}

} // namespace

std::size_t Scope::hash() const
{
    std::size_t seed = depth;
    boost::hash_combine(seed, pcname);
    boost::hash_combine(seed, coords);
    return seed;
}

std::ostream& operator<<(std::ostream& out, const Scope& scope)
{
    out << "<Scope \"" << scope.pcname << "\" depth " << scope.depth;
    for (const std::string& coord : scope.coords)
        out << ' ' << coord;
    return out << '>';
}

void ScopedBase::append(node_t* node)
{
    // gather() has made sure that the node has this cloud.
    const Dataset& cloud = node->value.local_pcs().at(m_scope.pcname);
    m_nodes.push_back(node);
    m_pcs.emplace_back(cloud);
    m_npoints += cloud.size_major();
}

std::vector<Dataset::selection_t> ScopedBase::selections() const
{
    std::vector<Dataset::selection_t> selected;
    selected.reserve(m_pcs.size());
    // One selection for each cloud, in the order of the nodes; that of a cloud without arrays is
    // empty.
    for (const Dataset& cloud : m_pcs)
        selected.push_back(cloud.selection(m_scope.coords));
    return selected;
}

const Dataset* Points::find_pc(std::string_view name) const
{
    const auto found = m_lpcs.find(name);
    return found == m_lpcs.end() ? nullptr : &found->second;
}

const ScopedBase* Points::get_scoped(const Scope& scope) const
{
    const auto found = m_scoped.find(scope);
    return found == m_scoped.end() ? nullptr : found->second.get();
}

void Points::init(const Scope& scope) const
{
    // The view must already be in m_scoped. Nodes are added without clearing it, so a second call
    // would list them twice.
    if (m_node) gather(*m_scoped.at(scope), *m_node, 1);
}

} // namespace Korvex::PointCloud::Tree
