#pragma once
// The interface every graph of the engine offers to code that walks or edits
// a hierarchy without knowing which one it is (prefab resolution, handle
// remapping, editors): nodes in a pool addressed by generational handles,
// linked into one tree under a root.
//
// What callers may rely on:
// - `root` names a live node for the graph's whole life.
// - `try_get` / `try_get_mut` give nothing for a none, stale or out-of-range
//   handle; the other operations stop the program with "The handle must be
//   valid!" when handed such a handle.
// - `add_node` places the node under the root and gives its new handle;
//   `remove_node` removes the node with its whole subtree.
// - `link_nodes` detaches the child from its parent and appends it to the new
//   parent's children; `isolate_node` detaches a node from its parent and
//   leaves its own children linked to it.

#include "kelvane-core/pool/handle.hpp"

namespace kelvane_graph {

template <class Node>
class SceneGraph {
public:
    using Handle = kelvane_core::pool::Handle<Node>;

    virtual ~SceneGraph() = default;

    virtual Handle root() const = 0;
    virtual bool is_valid_handle(Handle handle) const = 0;
    virtual const Node* try_get(Handle handle) const = 0;
    virtual Node* try_get_mut(Handle handle) = 0;

    virtual Handle add_node(Node node) = 0;
    virtual void remove_node(Handle handle) = 0;
    virtual void link_nodes(Handle child, Handle parent) = 0;
    virtual void isolate_node(Handle handle) = 0;

protected:
    SceneGraph() = default;
    SceneGraph(const SceneGraph&) = default;
    SceneGraph(SceneGraph&&) = default;
    SceneGraph& operator=(const SceneGraph&) = default;
    SceneGraph& operator=(SceneGraph&&) = default;
};

}  // namespace kelvane_graph
