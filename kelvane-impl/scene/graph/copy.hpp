#pragma once
// Copies of graphs and subtrees, and the rewriting of the node handles the
// copies hold.
//
// A node refers to others by handle (a joint's bodies, a skinned surface's
// bones, a lightmap entry's lights); a handle is an index and generation in
// one graph's pool, so a copied node still names the source's nodes until
// its handles are rewritten through the `NodeHandleMap` of the copy:
//
//   NodeHandleMap map;
//   NodeHandle copy = model_graph.copy_node_raw(model_root, scene_graph, map,
//                                               copy_variant::Instantiate{model});
//   remap_handles(map, scene_graph);
//
// What callers may rely on:
// - `Graph::copy_node_raw` (graph.hpp) copies a subtree with the node's own
//   copy, parents before children, keeping the child order; the variant
//   decides where each copy goes and how it is finished (node_handle_map.hpp);
//   a node's finishing runs after those of all its descendants.
// - The rewrite walks a node through reflection: every `Handle<Node>`, and
//   every handle whose target type lists `Node` among its derived types, is
//   replaced by its entry in the map. None handles are left alone; a handle
//   without an entry stays and is logged as the warning "Failed to remap
//   handle 7:1 of node Lamp!" (the normal outcome for a handle that points
//   outside the copied subtree). Values of an ignored type are not entered:
//   callers list `UntypedResource`, so shared resource data is never walked.
//   Map keys are not rewritten, map values are; a rewrite never touches the
//   flags of the inheritable variables it passes through.
// - `remap_inheritable_handles` rewrites only handles inside inheritable
//   properties that are still inherited (modified flag clear), at any depth
//   below them.
// - `clone_one_to_one` gives a graph with every node at the same handle as
//   its source, the same links in the same order, the identity map, vacant
//   source slots below the last copied one as vacant slots of generation 1,
//   a deep copy of the sound context and of the user data (its handles
//   rewritten too), new physics worlds that carry only the source's
//   settings, zero statistics, no subscribers, and the lightmap with its
//   entries moved to their nodes' new handles.

#include <span>
#include <string_view>
#include <utility>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/node_handle_map.hpp"

namespace kelvane_impl::scene::graph {

// [UntypedResource]: what every scene walk leaves alone.
std::span<const kelvane_core::reflect::TypeId> resource_types();

// Every node handle inside the node.
void remap_handles(const NodeHandleMap& map, node::Node& node,
                   std::span<const kelvane_core::reflect::TypeId> ignored_types);
// The same on any reflected value; the name is only used in warnings.
void remap_handles_any(const NodeHandleMap& map, kelvane_core::reflect::Mut value, std::string_view node_name,
                       std::span<const kelvane_core::reflect::TypeId> ignored_types);
// Only the handles inside still-inherited properties of the node.
void remap_inheritable_handles(const NodeHandleMap& map, node::Node& node,
                               std::span<const kelvane_core::reflect::TypeId> ignored_types);
// The nodes at the map's new handles, each rewritten with [UntypedResource]
// ignored; stops with "The handle must be valid!" when one names no node.
void remap_handles(const NodeHandleMap& map, Graph& graph);

// Marks every inheritable property inside the node as not modified, so that
// it follows its model again.
void reset_modified_flags(node::Node& node, std::span<const kelvane_core::reflect::TypeId> ignored_types);

// The lightmap with each node's entries under the node's new handle (nodes
// the map does not know are dropped) and each known light rewritten.
utils::lightmap::Lightmap remap_lightmap(const utils::lightmap::Lightmap& lightmap, const NodeHandleMap& map);

std::pair<Graph, NodeHandleMap> clone_one_to_one(const Graph& source);

}  // namespace kelvane_impl::scene::graph
