#pragma once

#include <span>

namespace Korvex::NaryTree {

template <typename Value>
class Node;

enum class Action { constructed, inserted, removing, ordered };

/// The base of whatever wants to hear of changes in a tree's shape.
template <typename Value>
class Notified {
public:
    using node_type = Node<Value>;

    /// From the node where the change happened up to the node that is being told.
    using path_type = std::span<node_type* const>;

    virtual ~Notified() = default;

    virtual void on_construct(node_type* /*node*/) {}

    /// Answering false keeps the news from climbing further.
    virtual bool on_insert(path_type /*path*/) { return true; }
    virtual bool on_remove(path_type /*path*/) { return true; }
    virtual bool on_ordered(path_type /*path*/) { return true; }

    virtual bool notify(path_type path, Action action)
    {
        switch (action) {
        case Action::constructed:
            if (path.size() != 1) return false;
            on_construct(path.back());
            return true;
        case Action::inserted: return on_insert(path);
        case Action::removing: return on_remove(path);
        case Action::ordered: return on_ordered(path);
        }
        return false;
    }
};

} // namespace Korvex::NaryTree
