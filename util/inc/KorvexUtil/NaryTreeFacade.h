#pragma once

#include "KorvexUtil/NaryTree.h"

#include <map>
#include <memory>
#include <vector>

namespace Korvex::NaryTree {

/// An object that presents a tree node as something else: a blob, a cluster, an event.
template <typename Value>
class Facade : public Notified<Value> {
public:
    using node_type = Node<Value>;

    void on_construct(node_type* node) override { m_node = node; }

    node_type* node() { return m_node; }
    const node_type* node() const { return m_node; }

protected:
    node_type* m_node = nullptr;
};

/// The base of a node value that can own one facade, to which it passes on what it hears.
template <typename Value>
class Faced : public Facade<Value> {
public:
    using facade_ptr = std::unique_ptr<Facade<Value>>;

    /// The facade, made on first access; null when the value already has one of another class.
    template <typename T>
    T* facade()
    {
        if (!m_facade) set_facade(std::make_unique<T>());
        return dynamic_cast<T*>(m_facade.get());
    }

    void set_facade(facade_ptr fac)
    {
        m_facade = std::move(fac);
        if (m_facade && this->m_node) m_facade->notify({&this->m_node, 1}, Action::constructed);
    }

    bool notify(typename Notified<Value>::path_type path, Action action) override
    {
        if (!Notified<Value>::notify(path, action)) return false;
        return !m_facade || m_facade->notify(path, action);
    }

private:
    facade_ptr m_facade;
};

/// A facade whose node's children have facades of the class `Child`, and which reshapes them in those terms.
template <typename Child, typename Value>
class FacadeParent : public Facade<Value> {
public:
    using child_type = Child;
    using self_type = FacadeParent;
    using children_type = std::vector<Child*>;
    using child_group_type = std::map<int, Child*>;
    using node_ptr = std::unique_ptr<Node<Value>>;
    using path_type = typename Notified<Value>::path_type;

    std::size_t nchildren() const { return this->m_node ? this->m_node->nchildren() : 0; }

    /// Valid until the next change below the node: walk a copy while reshaping the tree.
    const children_type& children() const
    {
        if (m_children.size() != nchildren()) list_children();
        return m_children;
    }

    void invalidate_children() { m_children.clear(); }

    /// Appends an empty child.
    Child& make_child(bool notify_value = true)
    {
        invalidate_children();
        return *this->m_node->insert(notify_value)->value.template facade<Child>();
    }

    /// Moves all children of `other` to the end of ours.
    void take_children(self_type& other, bool notify_value = true)
    {
        this->m_node->adopt_children(other.m_node->remove_children(notify_value), notify_value);
        invalidate_children();
        other.invalidate_children();
    }

    node_ptr remove_child(Child& kid, bool notify_value = true)
    {
        invalidate_children();
        return this->m_node->remove(kid.node(), notify_value);
    }

    /// Destroys a child with everything below it, and sets `kid` to null.
    void destroy_child(Child*& kid, bool notify_value = true)
    {
        remove_child(*kid, notify_value);
        kid = nullptr;
    }

    /// Splits `kid`, given a group id for each of its children. One new child is appended for each id of 0 or
    /// more, in ascending order. Negative ids stay in `kid`, and are destroyed with it if `remove` is set.
    child_group_type separate(Child*& kid, const std::vector<int>& groups, bool remove,
                              bool notify_value = true)
    {
        if (!kid) raise<ValueError>("NaryTree::Facade::separate given a null kid");
        if (!this->m_node->owns_child(kid->node())) {
            raise<ValueError>("NaryTree::Facade::separate given a kid not our own");
        }
        child_group_type made;
        for (auto& [group, nodes] : kid->node()->separate(groups, notify_value)) {
            Node<Value>* fresh = this->m_node->insert(notify_value);
            fresh->adopt_children(std::move(nodes), notify_value);
            made[group] = fresh->value.template facade<Child>();
        }
        if (remove) destroy_child(kid, notify_value);
        return made;
    }

    bool on_insert(path_type /*path*/) override
    {
        invalidate_children();
        return true;
    }

    bool on_remove(path_type /*path*/) override
    {
        invalidate_children();
        return true;
    }

private:
    void list_children() const
    {
        m_children.clear();
        m_children.reserve(nchildren());
        for (const node_ptr& node : this->m_node->child_nodes()) {
            Child* child = node->value.template facade<Child>();
            if (!child) raise<TypeError>("type mismatch in facade tree node");
            m_children.push_back(child);
        }
    }

    mutable children_type m_children;
};

/// The same pointers, writable.
template <typename T>
std::vector<T*> mutify(const std::vector<const T*>& pointers)
{
    std::vector<T*> writable;
    writable.reserve(pointers.size());
    for (const T* pointer : pointers)
        writable.push_back(const_cast<T*>(pointer));
    return writable;
}

} // namespace Korvex::NaryTree
