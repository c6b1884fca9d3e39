#pragma once
// What node kinds receive from their graph during its per-frame update
// (graph.hpp), and the update's switches.
//
// - `NodeSyncContext`: the graph's node pool, both physics worlds and the
//   sound context, with the update's switches (null when the call comes from
//   the transform pass rather than from the update's sync step). Handed to
//   `sync_native`, `on_local_transform_changed` and
//   `on_global_transform_changed`.
// - `NodeUpdateContext`: the frame size (pixels), the step's time delta (s),
//   the pool, both worlds and the sound context. Handed to `update`.
// The node being called is out of the pool for the length of the call (its
// slot stays reserved), so a lookup of its own handle through the context
// finds nothing.

#include <optional>

#include <glm/vec2.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-impl/scene/dim2/physics/physics_world.hpp"
#include "kelvane-impl/scene/graph/physics/physics_world.hpp"
#include "kelvane-impl/scene/graph/sound_context.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::graph {

using NodeHandle = kelvane_core::pool::Handle<node::Node>;
using NodePool = kelvane_core::pool::Pool<node::Node, node::NodeContainer>;

// The engine passes the default: every switch on, not paused, every node.
struct GraphUpdateSwitches {
    bool physics = true;            // step the 3D world
    bool physics2d = true;          // step the 2D world
    bool physics_dt = true;         // false: both worlds step by 0
    bool delete_dead_nodes = true;  // count lifetimes down and remove dead nodes
    bool paused = false;            // skip the update and pause the scene's sound
    // When present, only these nodes get their per-node update.
    std::optional<kelvane_core::hash::HashSet<NodeHandle>> node_subset;
};

struct NodeSyncContext {
    NodePool& nodes;
    physics::PhysicsWorld& physics;
    dim2::physics::PhysicsWorld& physics2d;
    SoundContext& sound_context;
    const GraphUpdateSwitches* switches = nullptr;
};

struct NodeUpdateContext {
    glm::vec2 frame_size{0.0f};  // px
    float dt = 0.0f;             // s
    NodePool& nodes;
    physics::PhysicsWorld& physics;
    dim2::physics::PhysicsWorld& physics2d;
    SoundContext& sound_context;
};

}  // namespace kelvane_impl::scene::graph
