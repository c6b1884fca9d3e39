#pragma once
// The walk the track's node passes share: the nodes under a root as a stack
// visits them, the last child first, until the visitor says it found what
// it looks for. A handle that no longer names a node is passed over.

#include <vector>

#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene {

template <class Visit>
void walk_nodes(const kelvane_impl::scene::graph::Graph& graph, kelvane_impl::scene::graph::NodeHandle root,
                Visit&& visit) {
    std::vector<kelvane_impl::scene::graph::NodeHandle> stack{root};
    while (!stack.empty()) {
        const kelvane_impl::scene::graph::NodeHandle handle = stack.back();
        stack.pop_back();
        const auto* node = graph.try_get(handle);
        if (node == nullptr) continue;
        if (visit(handle, *node)) return;
        for (const kelvane_impl::scene::graph::NodeHandle child : node->base().children)
            stack.push_back(child);
    }
}

}  // namespace client::scene
