#pragma once

#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/NaryTreeNotified.h"

#include <boost/container/small_vector.hpp>

#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace Korvex::NaryTree {

/// A tree node that owns its value, a `Notified<Value>`, and its children in order.
///
/// Reshaping a tree only relinks nodes. Each change is announced from the changed node up to the root, unless
/// `notify_value` is false. Destruction is silent.
template <typename Value>
class Node {
public:
    using value_type = Value;
    using owned_ptr = std::unique_ptr<Node>;
    using nursery_type = std::list<owned_ptr>;
    using sibling_iter = typename nursery_type::iterator;
    using nursery_group_type = std::map<int, nursery_type>;

    Value value;
    Node* parent = nullptr;

    Node() { notify(Action::constructed, this); }
    explicit Node(Value initial) : value(std::move(initial)) { notify(Action::constructed, this); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// Appends a new child with an empty value.
    Node* insert(bool notify_value = true) { return insert(std::make_unique<Node>(), notify_value); }

    /// Appends a child, taking it from its former parent if it has one.
    Node* insert(owned_ptr node, bool notify_value = true)
    {
        if (!node) throw std::runtime_error("NaryTree::Node insert on null node");
        if (node->parent) std::ignore = node->parent->remove(node.get(), notify_value).release();

        Node* child = node.get();
        child->parent = this;
        child->sibling_ = nursery_.insert(nursery_.end(), std::move(node));
        if (notify_value) notify(Action::inserted, child);
        return child;
    }

    /// Detaches a child and hands it over; gives nothing for a node that is not a child.
    owned_ptr remove(const Node* child, bool notify_value = true)
    {
        return remove(find(child), notify_value);
    }

    owned_ptr remove(sibling_iter position, bool notify_value = true)
    {
        if (position == nursery_.end()) return nullptr;
        if (notify_value) notify(Action::removing, position->get());

        owned_ptr child = std::move(*position);
        nursery_.erase(position);
        child->sibling_ = {};
        child->parent = nullptr;
        return child;
    }

    nursery_type remove_children(bool notify_value = true)
    {
        nursery_type removed;
        while (!nursery_.empty())
            removed.push_back(remove(nursery_.begin(), notify_value));
        return removed;
    }

    void adopt_children(nursery_type nodes, bool notify_value = true)
    {
        for (owned_ptr& node : nodes)
            insert(std::move(node), notify_value);
    }

    /// Detaches the children by group, given one id for each; those with a negative id stay.
    nursery_group_type separate(const std::vector<int>& groups, bool notify_value = true)
    {
        if (groups.size() != nchildren()) {
            raise<ValueError>("connected components group array does not span children list");
        }
        nursery_group_type nurseries;
        auto next = nursery_.begin();
        for (const int group : groups) {
            const auto position = next++;
            if (group >= 0) nurseries[group].push_back(remove(position, notify_value));
        }
        return nurseries;
    }

    bool owns_child(const Node* node) const { return node && node->parent == this; }

    /// The position of a child, or the end.
    sibling_iter find(const Node* node) { return owns_child(node) ? node->sibling_ : nursery_.end(); }

    std::size_t nchildren() const { return nursery_.size(); }
    const nursery_type& child_nodes() const { return nursery_; }

    /// The values of the children.
    std::vector<Value*> children() const
    {
        std::vector<Value*> values;
        values.reserve(nchildren());
        for (const owned_ptr& child : nursery_)
            values.push_back(&child->value);
        return values;
    }

    /// Tells `node` and then its ancestors, until one declines. A construction concerns the node alone.
    static void notify(Action action, Node* node)
    {
        boost::container::small_vector<Node*, 4> path;
        for (; node; node = node->parent) {
            path.push_back(node);
            const bool pass_on = node->value.notify({path.data(), path.size()}, action);
            if (!pass_on || action == Action::constructed) return;
        }
    }

private:
    nursery_type nursery_;
    sibling_iter sibling_{};
};

} // namespace Korvex::NaryTree
