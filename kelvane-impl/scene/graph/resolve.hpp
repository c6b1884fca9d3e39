#pragma once
// Prefabs: placing a model's nodes into a scene, and bringing a scene back in
// line with the models its instances came from after it was loaded or after
// a model was reloaded (`Graph::resolve`, `Scene::resolve`).
//
// A scene file stores of an instance only what the scene changed: the
// properties still inherited are taken from the model again on every
// resolution, and the model may have changed on disk in the meantime (nodes
// added, removed, renamed or of another kind). Resolution, in order:
// connects every node to the graph; marks every property of nodes that came
// from no model as the scene's own; matches each instance node with its model
// node (by handle or by name, as the model says), gives it the model node's
// kind if it differs and inherits every property it did not change; brings
// the hierarchy's transforms and flags up to date; deletes instance nodes
// whose model node is gone and copies model nodes missing from an instance
// into it (`restore_integrity`); rewrites node handles in inherited
// properties, which name model nodes, to name the instance's own nodes; and
// applies the graph's baked lightmap.
//
//   ModelResource door = manager.request<Model>("data/props/door.vzs");
//   NodeHandle placed = *instantiate(door, scene);      // once the model is loaded
//   ...                                                 // save, load, resolve
//
// What callers may rely on:
// - Resolving a scene that matches its models changes nothing: no node is
//   deleted or restored and only the information lines are logged.
// - A model that is not loaded (missing file, failed or still loading) leaves
//   its instances as they were: nothing is matched, inherited, deleted or
//   restored for them ("[WARNING]: Node Door (5:1) is kept as it was, because
//   its parent asset is not loaded." for each of their nodes), so a scene
//   saved again while a model file is missing loses nothing.
// - A node flagged as an instance root without a model is left as it was
//   with a warning; an instance whose root an earlier (nested) instance's
//   pass deleted is skipped.
// - Model headers are locked one at a time, never nested, each only while its
//   graph is read.

#include <optional>
#include <utility>
#include <vector>

#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/node_handle_map.hpp"

namespace kelvane_impl::scene {
class Scene;
}  // namespace kelvane_impl::scene

namespace kelvane_impl::scene::graph {

using resource::model::Model;
using resource::model::ModelResource;

// An instance: its root's handle and the model it came from.
struct InstanceEntry {
    NodeHandle root;
    ModelResource model;
};

// Copies the model node `model_node` and its subtree into `graph` as part of
// an instance of `resource` (whose loaded data is `model`), rewrites the
// handles inside the copies and brings the copies' transforms, enabled flags
// and visibility up to date. The copy of `model_node` is the graph root's
// last child. Gives its handle and the copy's map.
std::pair<NodeHandle, NodeHandleMap> instantiate_node(const ModelResource& resource, const Model& model,
                                                      NodeHandle model_node, Graph& graph);

// Places a whole model into the scene: its root's copy is flagged as an
// instance root and becomes the scene root's last child. None while the
// model is not loaded (or holds no scene).
std::optional<NodeHandle> instantiate(const ModelResource& model, Scene& scene);
// The same, with the copy's map from model handles to the new nodes.
std::optional<std::pair<NodeHandle, NodeHandleMap>> instantiate_with_map(const ModelResource& model,
                                                                         Graph& graph);

// Deletes instance nodes whose model node is gone and restores model nodes
// missing from instances; logs "Checking integrity..." and "Integrity
// restored for {n} instances! {k} new nodes were added!". Gives every
// instance (root handle and model), in pool order of the roots.
std::vector<InstanceEntry> restore_integrity(Graph& graph);

}  // namespace kelvane_impl::scene::graph
