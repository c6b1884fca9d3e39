#include "kelvane-impl/scene/graph/resolve.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/variable/walk.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"
#include "kelvane-impl/scene/mesh/lightmap.hpp"
#include "kelvane-impl/scene/navmesh/navmesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::graph {

namespace kr = kelvane_core::reflect;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

// What inheritance takes whole or leaves alone: resources, and navmesh
// containers, whose navmesh is shared behind a lock and inherited as one
// value by its variable.
const std::array<kr::TypeId, 2> inheritance_ignored_types{kr::type_id_of<kelvane_resource::UntypedResource>,
                                                          kr::type_id_of<navmesh::Container>};

void info(std::string_view text) {
    Log::writeln(MessageKind::Information, text);
}

void warn(const std::string& text) {
    Log::writeln(MessageKind::Warning, text);
}

// The model a locked header holds, if it is loaded and holds one with a scene.
const Model* loaded_model(const kelvane_resource::ResourceHeader& header) {
    if (!header.state.is_ok()) return nullptr;
    const auto* model = dynamic_cast<const Model*>(header.state.data());
    if (model == nullptr || !model->scene) return nullptr;
    return model;
}

const Graph& model_graph(const Model& model) {
    return model.scene->graph;
}

// The model node an instance node stands for, by the model's own rule.
std::optional<NodeHandle> counterpart_of(const node::Node& node, const Model& model) {
    const Graph& graph = model_graph(model);
    if (model.mapping == kelvane_graph::NodeMapping::UseHandles) {
        const NodeHandle original = node.base().original_handle_in_resource;
        if (graph.is_valid_handle(original)) return original;
        return std::nullopt;
    }
    for (const auto& [handle, candidate] : graph.pool().pairs()) {
        if (candidate.base().name() == node.base().name()) return handle;
    }
    return std::nullopt;
}

// Matches the node with its model node, takes the model node's kind if it
// changed, and inherits what the scene did not change.
void inherit_from_model(Graph& graph, NodeHandle handle) {
    const ModelResource resource = *graph[handle].base().resource;
    auto header = resource.untyped.lock();
    const Model* model = loaded_model(*header);
    if (model == nullptr) return;
    const std::optional<NodeHandle> found = counterpart_of(graph[handle], *model);
    if (!found) {
        warn(fmt::format("Unable to find original handle for node {}. The node will be removed!",
                         graph[handle].base().name().text()));
        return;
    }
    const node::Node& counterpart = model_graph(*model)[*found];
    {
        base::Base& base = graph[handle].base_mut();
        base.original_handle_in_resource = *found;
        base.inv_bind_pose_transform = counterpart.base().inv_bind_pose_transform;
    }
    if (graph[handle]->type_id() != counterpart->type_id()) {
        warn(fmt::format(
            "Node {}({}:{}) instance have different type than in the respective parent asset {}. The type "
            "will be fixed.",
            graph[handle].base().name().text(), handle.index, handle.generation,
            kelvane_resource::to_string(header->kind)));
        node::Node replacement = counterpart;
        kelvane_core::variable::mark_inheritable_properties_non_modified(replacement->as_reflect_mut(),
                                                                         resource_types());
        // Name, transform, links, flags, scripts and the tie to the model
        // stay those of the scene's node.
        replacement.base_mut() = graph[handle].base();
        graph.pool_mut().borrow_mut(handle) = std::move(replacement);
    }
    auto inherited = kelvane_core::variable::try_inherit_properties(
        graph[handle]->as_reflect_mut(), counterpart->as_reflect(), inheritance_ignored_types);
    if (!inherited)
        Log::writeln(MessageKind::Error, "Operation failed! Reason: " + inherited.error().to_string());
}

// The subtree of `root` in the order the integrity passes walk it: a stack,
// children pushed in list order, so a node's last child comes next. Handles
// that name no node are skipped.
std::vector<NodeHandle> stack_order(const Graph& graph, NodeHandle root) {
    std::vector<NodeHandle> order;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const node::Node* node = graph.try_get(handle);
        if (node == nullptr) continue;
        order.push_back(handle);
        stack.insert(stack.end(), node->base().children.begin(), node->base().children.end());
    }
    return order;
}

// The nodes an instance must lose: those whose model is loaded and no longer
// holds their model node. Nodes of a model that is not loaded are kept.
std::vector<NodeHandle> nodes_gone_from_models(const Graph& graph, NodeHandle root) {
    std::vector<NodeHandle> doomed;
    for (const NodeHandle handle : stack_order(graph, root)) {
        const base::Base& base = graph[handle].base();
        if (!base.resource) continue;
        auto header = base.resource->untyped.lock();
        const Model* model = loaded_model(*header);
        if (model == nullptr) {
            warn(fmt::format("Node {} ({}:{}) is kept as it was, because its parent asset is not loaded.",
                             base.name().text(), handle.index, handle.generation));
            continue;
        }
        if (model_graph(*model).is_valid_handle(base.original_handle_in_resource)) continue;
        warn(
            fmt::format("Node {} ({}:{}) and its children will be deleted, because it does not exist in the "
                        "parent asset!",
                        base.name().text(), handle.index, handle.generation));
        doomed.push_back(handle);
    }
    return doomed;
}

// The first node of the subtree, in depth-first pre-order, that stands for
// each model handle: the instance's counterparts, kept up to date as copies
// are restored into it.
NodeHandleMap counterparts_in(const Graph& graph, NodeHandle root) {
    NodeHandleMap found;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const node::Node* node = graph.try_get(handle);
        if (node == nullptr) continue;
        const NodeHandle original = node->base().original_handle_in_resource;
        if (!found.find(original)) found.insert(original, handle);
        const auto& children = node->base().children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return found;
}

// Copies into the instance every node below its model node that it lacks,
// each under the counterpart of its model parent. Gives the number of nodes
// copied.
std::size_t restore_missing_nodes(Graph& graph, NodeHandle root, const ModelResource& resource,
                                  const Model& model, const std::string& kind) {
    const Graph& source = model_graph(model);
    const NodeHandle top = graph[root].base().original_handle_in_resource;
    if (top.is_none()) {
        warn(fmt::format("There is an instance of resource {} but original node {} cannot be found!", kind,
                         graph[root].base().name().text()));
        return 0;
    }
    NodeHandleMap present = counterparts_in(graph, root);
    std::size_t added = 0;
    std::vector<NodeHandle> stack{top};
    while (!stack.empty()) {
        const NodeHandle model_handle = stack.back();
        stack.pop_back();
        const node::Node* model_node = source.try_get(model_handle);
        if (model_node == nullptr) continue;
        if (model_handle != source.root() && !present.find(model_handle)) {
            warn(fmt::format("Instance of node {} is missing. Restoring integrity...",
                             model_node->base().name().text()));
            auto [copy, map] = instantiate_node(resource, model, model_handle, graph);
            added += map.size();
            const NodeHandle model_parent = model_node->base().parent;
            NodeHandle parent = root;
            if (model_parent.is_some()) parent = present.find(model_parent).value_or(root);
            graph.link_nodes(copy, parent);
            for (const auto& [original, restored] : map) {
                if (!present.find(original)) present.insert(original, restored);
            }
        }
        const auto& children = model_node->base().children;
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return added;
}

// Rewrites the handles in the instance nodes' inherited properties, which
// name nodes of the model, to name the instance's own nodes.
void remap_inherited_handles(Graph& graph, const InstanceEntry& instance) {
    NodeHandleMap map;
    for (const NodeHandle handle : stack_order(graph, instance.root)) {
        const base::Base& base = graph[handle].base();
        if (!base.resource || !(base.resource->untyped == instance.model.untyped)) continue;
        if (const auto previous = map.insert(base.original_handle_in_resource, handle)) {
            warn(
                fmt::format("There are multiple original nodes for {}! Previous was {}. This can happen if a "
                            "respective node was deleted.",
                            handle.debug(), base.original_handle_in_resource.debug()));
        }
    }
    for (const auto& [original, handle] : map)
        remap_inheritable_handles(map, graph[handle], resource_types());
}

}  // namespace

std::pair<NodeHandle, NodeHandleMap> instantiate_node(const ModelResource& resource, const Model& model,
                                                      NodeHandle model_node, Graph& graph) {
    NodeHandleMap map;
    const NodeHandle copy =
        model_graph(model).copy_node_raw(model_node, graph, map, copy_variant::Instantiate{resource});
    remap_handles(map, graph);
    graph.update_hierarchical_data_for(copy);
    return {copy, std::move(map)};
}

std::optional<std::pair<NodeHandle, NodeHandleMap>> instantiate_with_map(const ModelResource& model,
                                                                         Graph& graph) {
    auto header = model.untyped.lock();
    const Model* data = loaded_model(*header);
    if (data == nullptr || model_graph(*data).root().is_none()) return std::nullopt;
    auto placed = instantiate_node(model, *data, model_graph(*data).root(), graph);
    graph[placed.first].base_mut().is_resource_instance_root = true;
    return placed;
}

std::optional<NodeHandle> instantiate(const ModelResource& model, Scene& scene) {
    auto placed = instantiate_with_map(model, scene.graph);
    if (!placed) return std::nullopt;
    return placed->first;
}

std::vector<InstanceEntry> restore_integrity(Graph& graph) {
    info("Checking integrity...");
    std::vector<InstanceEntry> instances;
    for (const auto& [handle, node] : graph.pool().pairs()) {
        const base::Base& base = node.base();
        if (!base.is_resource_instance_root) continue;
        if (!base.resource) {
            warn(fmt::format(
                "Node {} ({}:{}) is the root of an instance but has no parent asset; it is left as it was.",
                base.name().text(), handle.index, handle.generation));
            continue;
        }
        instances.push_back({handle, *base.resource});
    }
    std::size_t added = 0;
    for (const InstanceEntry& instance : instances) {
        // An earlier, nested instance may have deleted this one's root.
        if (!graph.is_valid_handle(instance.root)) continue;
        for (const NodeHandle doomed : nodes_gone_from_models(graph, instance.root)) {
            if (graph.is_valid_handle(doomed)) graph.remove_node(doomed);
        }
        auto header = instance.model.untyped.lock();
        const Model* model = loaded_model(*header);
        if (model == nullptr || !graph.is_valid_handle(instance.root)) continue;
        added += restore_missing_nodes(graph, instance.root, instance.model, *model,
                                       std::string(kelvane_resource::to_string(header->kind)));
    }
    info(fmt::format("Integrity restored for {} instances! {} new nodes were added!", instances.size(),
                     added));
    return instances;
}

void Graph::resolve() {
    info("Resolving graph...");
    // Restored and replaced nodes come with the model's scripts.
    may_hold_scripts();
    for (const auto& [handle, node] : pool_.pairs())
        node.base_mut().on_connected_to_graph(handle, message_sender_, script_message_sender_);
    // A node that came from no model has nothing to inherit from: all its
    // properties are its own.
    for (const auto& [handle, node] : pool_.pairs()) {
        if (!node.base().resource)
            kelvane_core::variable::mark_inheritable_properties_modified(node->as_reflect_mut(),
                                                                         resource_types());
    }
    for (std::uint32_t index = 0; index < pool_.record_count(); ++index) {
        const NodeHandle handle = pool_.handle_from_index(index);
        const node::Node* node = try_get(handle);
        if (node != nullptr && node->base().resource) inherit_from_model(*this, handle);
    }
    info("Original handles resolved!");
    update_hierarchical_data_for(root_);
    const std::vector<InstanceEntry> instances = restore_integrity(*this);
    for (const InstanceEntry& instance : instances) {
        if (is_valid_handle(instance.root)) remap_inherited_handles(*this, instance);
    }
    if (lightmap) mesh::apply_lightmap(*this);
    info("Graph resolved successfully!");
}

}  // namespace kelvane_impl::scene::graph
