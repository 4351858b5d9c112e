#pragma once

#include "KorvexUtil/NFKDVec.h"
#include "KorvexUtil/NaryTreeFacade.h"
#include "KorvexUtil/PointCloudDataset.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

/// A tree whose nodes carry point clouds, and views that join the clouds of a subtree.
namespace Korvex::PointCloud::Tree {

class Points;
using node_t = NaryTree::Node<Points>;
using named_pointclouds_t = std::map<std::string, Dataset, std::less<>>;

/// Which points of a subtree a view shows.
struct Scope {
    std::string pcname;
    name_list_t coords;
    std::size_t depth = 0; ///< levels covered: 1 is the node alone, 0 is all

    std::size_t hash() const;
    bool operator==(const Scope&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Scope& scope);

class ScopedBase;
template <typename T>
class ScopedView;

/// The value of a node: its own named clouds, and the views of its subtree that were asked for.
class Points : public NaryTree::Faced<Points> {
public:
    using node_t = Tree::node_t;
    using node_ptr = std::unique_ptr<node_t>;

    Points() = default;
    explicit Points(named_pointclouds_t pcs) : m_lpcs(std::move(pcs)) {}

    named_pointclouds_t& local_pcs() { return m_lpcs; }
    const named_pointclouds_t& local_pcs() const { return m_lpcs; }

    /// The cloud of that name, or null.
    const Dataset* find_pc(std::string_view name) const;

    /// The view of a scope, made on first request. It replaces a view of another element type.
    template <typename T = double>
    const ScopedView<T>& scoped_view(const Scope& scope) const
    {
        return *shared_view<T>(scope);
    }

    /// The same view, for a caller that keeps it to save the lookup.
    template <typename T = double>
    std::shared_ptr<const ScopedView<T>> shared_view(const Scope& scope) const
    {
        std::shared_ptr<ScopedBase>& stored = m_scoped[scope];
        if (!dynamic_cast<ScopedView<T>*>(stored.get())) {
            stored = std::make_shared<ScopedView<T>>(scope);
            init(scope);
        }
        return std::static_pointer_cast<ScopedView<T>>(stored);
    }

    /// The view of a scope if one was made, else null.
    const ScopedBase* get_scoped(const Scope& scope) const;

    /// Forgets all views, so that the next request shows the subtree as it is then.
    void drop_views() { m_scoped.clear(); }

private:
    struct ScopeHash {
        std::size_t operator()(const Scope& scope) const { return scope.hash(); }
    };

    /// Fills the view that was just stored for a scope.
    void init(const Scope& scope) const;

    named_pointclouds_t m_lpcs;
    mutable std::unordered_map<Scope, std::shared_ptr<ScopedBase>, ScopeHash> m_scoped;
};

/// The nodes that held the scope's cloud when the view was made, in tree order.
/// A view does not follow later changes of the tree, and its nodes must outlive its use.
class ScopedBase {
public:
    using nodes_t = std::vector<node_t*>;

    explicit ScopedBase(Scope scope) : m_scope(std::move(scope)) {}
    virtual ~ScopedBase() = default;

    /// Adds a node that holds the scope's cloud.
    virtual void append(node_t* node);

    const Scope& scope() const { return m_scope; }
    const nodes_t& nodes() const { return m_nodes; }
    std::size_t npoints() const { return m_npoints; }

    /// Each node's cloud.
    const std::vector<std::reference_wrapper<const Dataset>>& pcs() const { return m_pcs; }

    /// Each node's coordinate arrays.
    std::vector<Dataset::selection_t> selections() const;

private:
    Scope m_scope;
    nodes_t m_nodes;
    std::vector<std::reference_wrapper<const Dataset>> m_pcs;
    std::size_t m_npoints = 0;
};

/// A view whose coordinates are of type `T`, with a k-d tree that holds one block per node.
template <typename T>
class ScopedView : public ScopedBase {
public:
    using nfkd_t = NFKDVec::Tree<T, NFKDVec::IndexStatic>;
    using ScopedBase::ScopedBase;

    const nfkd_t& kd() const
    {
        if (!m_nfkd) join_points();
        return *m_nfkd;
    }

    node_t* node_with_point(std::size_t index) const { return nodes().at(kd().major_index(index)); }

private:
    /// The tree is kept only when complete, so a bad array fails every request and not just the first.
    void join_points() const
    {
        nfkd_t tree(scope().coords.size());
        tree.reserve(npoints());
        for (const Dataset::selection_t& selection : selections())
            tree.append(selection);
        m_nfkd = std::move(tree);
    }

    mutable std::optional<nfkd_t> m_nfkd;
};

} // namespace Korvex::PointCloud::Tree
