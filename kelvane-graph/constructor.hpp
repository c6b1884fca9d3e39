#pragma once
// The registry of node kinds: from a kind's type UUID (what a saved scene
// stores before each node's data) to the kind's recipe. Loading a scene asks
// it for a fresh default node of the kind named in the file and then reads
// the node's data into it; editors list the recipes' ready-made variants.
//
// Generic over the node type, so that every graph of the engine (the scene
// graph, the UI's widget tree) keeps a registry of its own kinds:
//
//   using GraphNodeConstructorContainer = kelvane_graph::NodeConstructorContainer<Node>;
//   registry.add<Pivot>();              // Pivot::type_uuid(), Pivot::constructor()
//   std::optional<Node> node = registry.try_create(uuid);
//
// Shared between threads (scenes load on the engine's task pool while the
// main thread uses the same registry): every operation takes the registry's
// lock with the engine's time-limited lock ("lock timeout" after 10 s). A
// kind is registered once: a second registration of a UUID is a programming
// error that stops the program.

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/uuid/uuid.hpp"

namespace kelvane_graph {

// A ready-made node of a kind (a cube mesh, a revolute joint) under the name
// an editor shows for it.
template <class Node>
struct NodeVariant {
    std::string name;
    std::function<Node()> constructor;
};

// The recipe of one node kind.
template <class Node>
struct NodeConstructor {
    // The kind's default instance (with a default base), used for loading.
    std::function<Node()> make_default;
    // In the order the kind lists them.
    std::vector<NodeVariant<Node>> variants;
    // Empty for kinds without a group.
    std::string_view group;
    // The module that provides the kind ("kelvane-impl" for built-in kinds).
    std::string_view assembly_name;

    // The recipe every kind starts from: its default value boxed as a node,
    // no variants, no group, the kind's assembly name.
    template <class Kind>
    static NodeConstructor of(std::string_view assembly_name) {
        return NodeConstructor{[] { return Node(Kind()); }, {}, {}, assembly_name};
    }

    NodeConstructor& with_variant(std::string name, std::function<Node()> constructor) {
        variants.push_back(NodeVariant<Node>{std::move(name), std::move(constructor)});
        return *this;
    }
    NodeConstructor& with_group(std::string_view group_name) {
        group = group_name;
        return *this;
    }
};

// What a node kind offers the registry: its constant type UUID, which is also
// its key, and its recipe.
template <class Kind, class Node>
concept ConstructorProvider = requires {
    { Kind::type_uuid() } -> std::same_as<kelvane_core::uuid::Uuid>;
    { Kind::constructor() } -> std::same_as<NodeConstructor<Node>>;
};

template <class Node>
class NodeConstructorContainer {
public:
    using Map = kelvane_core::hash::HashMap<kelvane_core::uuid::Uuid, NodeConstructor<Node>>;

    // Registers a recipe under a UUID; stops the program when the UUID has one.
    void add(const kelvane_core::uuid::Uuid& type_uuid, NodeConstructor<Node> constructor) {
        auto map = map_.safe_lock();
        const bool inserted = map->try_emplace(type_uuid, std::move(constructor)).second;
        if (!inserted) {
            common::panic(fmt::format("Node constructor for type {} is already registered!", type_uuid));
        }
    }

    template <class Kind>
    requires ConstructorProvider<Kind, Node>
    void add() { add(Kind::type_uuid(), Kind::constructor()); }

    // A fresh default node of the kind, or none for an unknown UUID. The
    // recipe is called under the lock.
    std::optional<Node> try_create(const kelvane_core::uuid::Uuid& type_uuid) {
        auto map = map_.safe_lock();
        const auto found = map->find(type_uuid);
        if (found == map->end()) return std::nullopt;
        return found->second.make_default();
    }

    bool contains(const kelvane_core::uuid::Uuid& type_uuid) {
        auto map = map_.safe_lock();
        return map->contains(type_uuid);
    }

    // Removes a kind's recipe (a plug-in's kinds go when it is unloaded);
    // false when the UUID had none.
    bool remove(const kelvane_core::uuid::Uuid& type_uuid) {
        auto map = map_.safe_lock();
        return map->erase(type_uuid) != 0;
    }

    std::size_t len() {
        auto map = map_.safe_lock();
        return map->size();
    }

    // The recipes under the registry's lock, for iterating; held until the
    // guard goes.
    typename kelvane_core::sync::Mutex<Map>::MutexGuard lock() { return map_.safe_lock(); }

private:
    kelvane_core::sync::Mutex<Map> map_;
};

}  // namespace kelvane_graph
