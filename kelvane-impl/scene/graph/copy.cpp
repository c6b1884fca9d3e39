#include "kelvane-impl/scene/graph/copy.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/apply.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::graph {

namespace kr = kelvane_core::reflect;

namespace {

const std::array<kr::TypeId, 1> resource_type_list{kr::type_id_of<kelvane_resource::UntypedResource>};

bool is_ignored(kr::Ref value, std::span<const kr::TypeId> ignored_types) {
    return std::ranges::find(ignored_types, value.type_id()) != ignored_types.end();
}

// A handle to a node: `Handle<Node>` itself or a handle typed by a node kind.
bool names_a_node(kr::Ref value, const kr::HandleRef& handle) {
    if (value.type_id() == kr::type_id_of<NodeHandle>) return true;
    const auto derived = handle.reflect_inner_derived_types();
    return std::ranges::find(derived, kr::type_id_of<node::Node>) != derived.end();
}

struct HandleRewrite {
    const NodeHandleMap& map;
    std::string_view node_name;
    std::span<const kr::TypeId> ignored_types;
    // Only handles inside still-inherited properties.
    bool inherited_only = false;

    void rewrite(const kr::HandleMut& handle) const {
        const kr::HandleRef view = handle;
        if (!view.reflect_is_some()) return;
        const NodeHandle old_handle(view.reflect_index(), view.reflect_generation());
        if (const std::optional<NodeHandle> new_handle = map.find(old_handle)) {
            handle.reflect_set_index(new_handle->index);
            handle.reflect_set_generation(new_handle->generation);
            return;
        }
        kelvane_core::log::Log::writeln(
            kelvane_core::log::MessageKind::Warning,
            fmt::format("Failed to remap handle {} of node {}!", old_handle, node_name));
    }

    // `inside` says whether the value lies inside a still-inherited
    // property (always so when every handle is rewritten).
    void walk(kr::Mut value, bool inside) const {
        if (is_ignored(value, ignored_types)) return;
        bool done = false;
        if (inherited_only) {
            value.as_inheritable_variable_mut([&](std::optional<kr::InheritableMut> variable) {
                if (!variable) return;
                done = true;
                if (!variable->is_modified()) walk(variable->inner_value_mut(), true);
            });
            if (done) return;
        }
        value.as_handle_mut([&](std::optional<kr::HandleMut> handle) {
            if (!handle) return;
            done = true;
            if (inside && names_a_node(value, *handle)) rewrite(*handle);
        });
        if (done) return;
        value.as_inheritable_variable_mut([&](std::optional<kr::InheritableMut> variable) {
            if (!variable) return;
            done = true;
            walk(variable->inner_value_mut(), inside);
        });
        if (done) return;
        value.as_array_mut([&](std::optional<kr::ArrayMut> array) {
            if (!array) return;
            done = true;
            const std::uint64_t length = array->reflect_len();
            for (std::uint64_t i = 0; i < length; ++i) {
                if (const std::optional<kr::Mut> item = array->reflect_index_mut(i)) walk(*item, inside);
            }
        });
        if (done) return;
        value.as_hash_map_mut([&](std::optional<kr::HashMapMut> map_view) {
            if (!map_view) return;
            done = true;
            const std::uint64_t length = map_view->reflect_len();
            for (std::uint64_t i = 0; i < length; ++i) {
                if (const std::optional<kr::Mut> entry = map_view->reflect_get_nth_value_mut(i))
                    walk(*entry, inside);
            }
        });
        if (done) return;
        value.fields_mut([&](std::span<kr::FieldMut> fields) {
            for (kr::FieldMut& field : fields) walk(field.value.as_reflect_mut(), inside);
        });
    }
};

}  // namespace

std::span<const kr::TypeId> resource_types() {
    return resource_type_list;
}

void remap_handles_any(const NodeHandleMap& map, kr::Mut value, std::string_view node_name,
                       std::span<const kr::TypeId> ignored_types) {
    HandleRewrite{map, node_name, ignored_types, false}.walk(value, true);
}

void remap_handles(const NodeHandleMap& map, node::Node& node, std::span<const kr::TypeId> ignored_types) {
    const std::string name(node.base().name().text());
    remap_handles_any(map, node->as_reflect_mut(), name, ignored_types);
}

void remap_inheritable_handles(const NodeHandleMap& map, node::Node& node,
                               std::span<const kr::TypeId> ignored_types) {
    const std::string name(node.base().name().text());
    HandleRewrite{map, name, ignored_types, true}.walk(node->as_reflect_mut(), false);
}

void remap_handles(const NodeHandleMap& map, Graph& graph) {
    for (const auto& [old_handle, new_handle] : map) remap_handles(map, graph[new_handle], resource_types());
}

void reset_modified_flags(node::Node& node, std::span<const kr::TypeId> ignored_types) {
    kr::apply_recursively_mut(
        node->as_reflect_mut(),
        [](kr::Mut value) {
            value.as_inheritable_variable_mut([](std::optional<kr::InheritableMut> variable) {
                if (variable) variable->reset_modified_flag();
            });
        },
        ignored_types);
}

utils::lightmap::Lightmap remap_lightmap(const utils::lightmap::Lightmap& lightmap,
                                         const NodeHandleMap& map) {
    utils::lightmap::Lightmap copy = lightmap;
    copy.map.clear();
    for (const auto& [node, entries] : lightmap.map) {
        const std::optional<NodeHandle> new_node = map.find(node);
        if (!new_node) continue;
        std::vector<utils::lightmap::LightmapEntry> moved = entries;
        for (utils::lightmap::LightmapEntry& entry : moved) {
            for (NodeHandle& light : entry.lights) light = map.find(light).value_or(light);
        }
        copy.map.insert_or_assign(*new_node, std::move(moved));
    }
    return copy;
}

NodeHandle Graph::copy_node_raw(NodeHandle handle, Graph& destination, NodeHandleMap& map,
                                const CopyVariant& variant) const {
    const auto* instantiate = std::get_if<copy_variant::Instantiate>(&variant);
    const bool at_next_free = !std::holds_alternative<copy_variant::OneToOne>(variant);
    struct Pending {
        NodeHandle source;
        NodeHandle parent_copy;
    };
    std::vector<Pending> pending{{handle, NodeHandle::NONE}};
    // (source, copy) in the order the copies were made: parents first.
    std::vector<std::pair<NodeHandle, NodeHandle>> made;
    NodeHandle top_copy;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const node::Node& original = (*this)[next.source];
        // Read before adding: the destination may be this graph, whose pool
        // may move as it grows.
        const std::vector<NodeHandle> children = original.base().children;
        node::Node copy = original;
        copy.base_mut().children.clear();
        copy.base_mut().parent = NodeHandle::NONE;
        if (instantiate != nullptr) copy.base_mut().instance_id = base::SceneNodeId::new_random();
        const NodeHandle at = at_next_free ? destination.pool_.next_spawn_handle() : next.source;
        const NodeHandle copied = destination.add_node_at_handle(std::move(copy), at);
        map.insert(next.source, copied);
        if (next.parent_copy.is_some()) {
            destination.link_nodes_unchecked(copied, next.parent_copy);
        } else {
            top_copy = copied;
        }
        made.emplace_back(next.source, copied);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({*child, copied});
    }
    if (instantiate != nullptr) {
        // Descendants before their ancestors.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            node::Node& copy = destination[it->second];
            base::Base& base = copy.base_mut();
            base.resource = instantiate->model;
            base.is_resource_instance_root = false;
            reset_modified_flags(copy, resource_types());
            base.original_handle_in_resource = it->first;
        }
    }
    return top_copy;
}

std::pair<Graph, NodeHandleMap> clone_one_to_one(const Graph& source) {
    Graph copy;
    copy.sound_context = source.sound_context.deep_clone();
    copy.physics = physics::PhysicsWorld(source.physics);
    copy.physics2d = dim2::physics::PhysicsWorld(source.physics2d);
    copy.user_data = source.user_data;

    NodeHandleMap map;
    if (source.root().is_some()) {
        const NodeHandle root = source.copy_node_raw(source.root(), copy, map, copy_variant::OneToOne{});
        if (root != copy.root()) common::panic("assertion failed: the copy of the root is the copy's root");
    }
    remap_handles(map, copy);
    if (source.lightmap) copy.lightmap = remap_lightmap(*source.lightmap, map);
    if (copy.user_data.is_some())
        remap_handles_any(map, kr::Mut::of(copy.user_data), "UserData", resource_types());
    return {std::move(copy), std::move(map)};
}

}  // namespace kelvane_impl::scene::graph
