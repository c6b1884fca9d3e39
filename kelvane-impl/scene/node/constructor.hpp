#pragma once
// The scene's node-kind registry: kelvane-graph's generic registry over the
// scene's `Node`. Every node kind supplies its recipe (`constructor`) under
// its type UUID; see kelvane-graph/constructor.hpp.

#include "kelvane-graph/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::node {

using GraphNodeConstructor = kelvane_graph::NodeConstructor<Node>;
using GraphNodeConstructorContainer = kelvane_graph::NodeConstructorContainer<Node>;

}  // namespace kelvane_impl::scene::node
