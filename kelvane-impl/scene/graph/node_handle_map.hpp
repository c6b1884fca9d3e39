#pragma once
// The record of a copy: which node handle of the source graph became which
// handle of the destination, one entry per copied node, keyed by the source
// handle. Built by `Graph::copy_node_raw` and handed to the caller, who may
// keep it to find the copy of a given source node. Its iteration order is
// the hash map's and nothing depends on it.
//
// How a subtree copy places and finishes its copies (`CopyVariant`):
// - one to one: each copy at exactly its source's handle, nothing changed
//   (graph and scene clones);
// - instantiation of a model: each copy at the destination pool's next free
//   handle, then tied to the model: `resource` set to it, not an instance
//   root, every inheritable property unmarked so that it follows the model,
//   `original_handle_in_resource` its handle in the model, and a fresh
//   instance id (two instances of one prefab never share one);
// - a detached copy: each copy at the destination pool's next free handle,
//   the node otherwise as in the source (its resource ties and flags kept),
//   for a caller that takes a model's nodes as its own and keeps no link to
//   the model (a loaded map dressed in place).

#include <optional>
#include <variant>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::scene::graph {

using NodeHandle = kelvane_core::pool::Handle<node::Node>;

class NodeHandleMap {
public:
    using Map = kelvane_core::hash::HashMap<NodeHandle, NodeHandle>;

    // Records old → new; gives back the new handle an earlier insert of the
    // same old handle recorded, if any.
    std::optional<NodeHandle> insert(NodeHandle old_handle, NodeHandle new_handle) {
        auto [entry, inserted] = map_.try_emplace(old_handle, new_handle);
        if (inserted) return std::nullopt;
        return std::exchange(entry->second, new_handle);
    }
    std::optional<NodeHandle> find(NodeHandle old_handle) const {
        auto entry = map_.find(old_handle);
        if (entry == map_.end()) return std::nullopt;
        return entry->second;
    }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    const Map& inner() const { return map_; }
    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    Map map_;
};

namespace copy_variant {
struct OneToOne {};
struct Instantiate {
    resource::model::ModelResource model;
};
struct Detached {};
}  // namespace copy_variant

using CopyVariant = std::variant<copy_variant::OneToOne, copy_variant::Instantiate, copy_variant::Detached>;

}  // namespace kelvane_impl::scene::graph
