#pragma once
// The scene graph: every node of one scene in a generational pool, linked
// into one tree under a single root, with the scene-wide services nodes lean
// on (both physics worlds, the sound context, the last update's timings,
// node-added and node-removed events, the baked lightmap, the instance-id
// map, user data) and the two channels through which nodes report changes
// (node messages) and script work (script messages).
//
// Building a scene:
//
//   Graph graph = Graph::create();                                  // root "SceneRoot" at 0:1
//   NodeHandle door = graph.add_node(PivotBuilder(BaseBuilder().with_name("Door")).build_node());
//   NodeHandle hinge = graph.add_node(PivotBuilder(BaseBuilder().with_name("Hinge")).build_node());
//   graph.link_nodes(hinge, door);                                  // hinge becomes door's last child
//   graph.update({1280, 720}, 1.0f / 60.0f, GraphUpdateSwitches{}); // global transforms and flags
//   graph.remove_node(door);                                        // door and hinge go
//
// What callers may rely on:
// - A handle is valid while its index is below the pool's length, its
//   generation equals the slot's and the slot holds a node. Every operation
//   that needs a node stops the program with "The handle must be valid!"
//   when handed an invalid handle; `try_get`/`try_get_mut` give null and
//   `try_borrow` the pool's error instead.
// - After every public operation a node's `parent` names the node whose
//   `children` hold it and conversely; only the root and nodes detached by
//   `isolate_node` have no parent; the children keep the order they were
//   linked in.
// - `add_node` takes the pool's next free handle (the slot freed last, its
//   generation plus one; else a new slot of generation 1) and places the
//   node as the root's last child, or makes it the root of an empty graph.
//   A node arriving with handles in its `children` adopts them in order.
//   Adding broadcasts `Added`, sends one script initialise request per
//   script record, connects the node (which queues its three message kinds)
//   and enters its instance id.
// - `link_nodes` makes the child the parent's last child and queues a
//   transform message for it; linking a node under itself or its own
//   descendant stops the program ("A node cannot be linked under its own
//   descendant: 2:1 under 5:1.").
// - `remove_node` removes the node and its whole subtree, parent before
//   children and children from last to first, broadcasting `Removed` for
//   each; a removed node's handle never becomes valid again. Removing the
//   root leaves the graph without a root (the next node added becomes it).
// - `instance_id_map` names, for every instance id, the node added last
//   with it; removing a node drops its id's entry only while the entry names
//   that node.
// - Changes that the hierarchy follows (transform, visibility, enabled flag)
//   are never pushed down at once: nodes post messages and `update` (or
//   `process_node_messages`) recomputes each changed subtree once per kind,
//   from its top-most changed node.
// - No walk recurses: depth comes from scene files, so subtree passes,
//   removal, copies, `find` and the summary use explicit stacks.
// - Graphs, their pools and nodes belong to one thread at a time; the two
//   channels take messages from any thread.
//
// The per-frame update (`update`):
//   1. the sound context's pause flag is set to `paused`; a paused graph
//      stops there (messages stay queued, nothing else changes);
//   2. node messages are drained and the changed subtrees recomputed
//      (`hierarchical_properties_time`);
//   3. every node's `sync_native`, in slot order (`sync_time`);
//   4. the 3D and then the 2D world step, each only with its switch on, by
//      the frame's dt (0 with `physics_dt` off; the worlds' own fixed step
//      when set); their statistics are copied into the graph's;
//   5. the sound context's last render time goes to `sound_update_time`;
//   6. every node (or every node of `node_subset`) gets `update_node`: a
//      globally enabled node is updated and its lifetime counted down; a
//      node whose lifetime ran out, or that reports itself dead, is removed
//      with its subtree while `delete_dead_nodes` is on. Nodes added during
//      this step at higher slots wait for the next update.
//
// Copying: `clone` (copy.hpp has the one-to-one copy with its handle map,
// subtree copies and handle rewriting).
//
// Reflection shows six fields: "pool", "user_data", "physics", "physics2d",
// "lightmap" and "instance_id_map" (read-only: the graph keeps it in step
// with the pool). A reflected clone is `clone`; the reflected debug text is
// `debug`.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-graph/scene_graph.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/node_handle_map.hpp"
#include "kelvane-impl/scene/graph/physics/performance_statistics.hpp"
#include "kelvane-impl/scene/graph/sound_context.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/utils/lightmap.hpp"

namespace kelvane_impl::scene::graph {

using base::NodeMessage;
using base::NodeScriptMessage;
using base::SceneNodeId;
using physics::PhysicsPerformanceStatistics;

// Timings of the last update (all zero in a new graph).
struct GraphPerformanceStatistics {
    std::chrono::nanoseconds hierarchical_properties_time{0};
    std::chrono::nanoseconds sync_time{0};
    PhysicsPerformanceStatistics physics;
    PhysicsPerformanceStatistics physics2d;
    std::chrono::nanoseconds sound_update_time{0};
};

enum class GraphEventKind : std::uint8_t { Added, Removed };

struct GraphEvent {
    NodeHandle handle;
    GraphEventKind kind = GraphEventKind::Added;

    bool operator==(const GraphEvent&) const = default;
};

// Subscribers to node-added and node-removed events, in subscription order.
// A subscriber whose receiver is gone is dropped at the next broadcast.
class GraphEventBroadcaster {
public:
    void subscribe(kelvane_core::sync::Sender<GraphEvent> sender) { senders_.push_back(std::move(sender)); }
    void broadcast(GraphEvent event);
    std::size_t subscriber_count() const { return senders_.size(); }

private:
    std::vector<kelvane_core::sync::Sender<GraphEvent>> senders_;
};

class Graph : public kelvane_graph::SceneGraph<node::Node> {
public:
    // An empty graph (no root): the target of a copy or a load.
    Graph();
    // A graph whose root is the pivot "SceneRoot" at 0:1, connected and in
    // the instance-id map; no event and no script message for it.
    static Graph create();

    Graph(Graph&&) noexcept = default;
    Graph& operator=(Graph&&) noexcept = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    // The one-to-one copy (copy.hpp) without its handle map.
    Graph clone() const;

    // ---- lookups ----
    NodeHandle root() const override { return root_; }
    bool is_valid_handle(NodeHandle handle) const override { return pool_.try_borrow(handle).has_value(); }
    const node::Node* try_get(NodeHandle handle) const override;
    node::Node* try_get_mut(NodeHandle handle) override;
    std::expected<const node::Node*, kelvane_core::pool::PoolError> try_borrow(NodeHandle handle) const {
        return pool_.try_borrow(handle);
    }
    // Stop with "The handle must be valid!" on an invalid handle.
    const node::Node& operator[](NodeHandle handle) const;
    node::Node& operator[](NodeHandle handle);

    const NodePool& pool() const { return pool_; }
    // For changing nodes in place; slots are added and freed only through
    // the graph.
    NodePool& pool_mut() {
        may_hold_scripts();
        return pool_;
    }
    std::uint32_t node_count() const { return pool_.alive_count(); }

    // The first node in depth-first pre-order from `start` for which the
    // predicate holds, with its handle; none when no node does or `start`
    // names none.
    std::optional<NodeHandle> find(NodeHandle start,
                                   const std::function<bool(const node::Node&)>& predicate) const;

    // ---- hierarchy ----
    NodeHandle add_node(node::Node node) override;
    NodeHandle add_node_at_handle(node::Node node, NodeHandle handle);
    void link_nodes(NodeHandle child, NodeHandle parent) override;
    void isolate_node(NodeHandle handle) override;
    void remove_node(NodeHandle handle) override;

    // ---- a node out of the graph for a while (a plug-in's reload) ----
    // Detaches the node from its parent (its own children stay linked to
    // it), takes it out of its slot, which stays reserved with its
    // generation, drops its instance id and tells it that it left the graph.
    // Stops with "The handle must be valid!" on an invalid handle.
    std::pair<kelvane_core::pool::PoolTicket<node::Node>, node::Node> take_reserved(NodeHandle handle);
    // Puts a node into the slot it was taken from: same handle, connected
    // and in the instance-id map again, linked to no parent.
    NodeHandle put_back_reserved(kelvane_core::pool::PoolTicket<node::Node>&& ticket, node::Node node);
    // Gives up a reserved slot for good; it is never handed out again.
    void forget_reserved(kelvane_core::pool::PoolTicket<node::Node>&& ticket) {
        note_change();
        pool_.forget_ticket(std::move(ticket));
    }

    // ---- per-frame update (header comment) ----
    void update(glm::vec2 frame_size, float dt, const GraphUpdateSwitches& switches);
    void process_node_messages();
    void update_node(NodeHandle handle, glm::vec2 frame_size, float dt, bool delete_dead_nodes);

    // The subtree passes, also used outside the update (prefab resolution,
    // game code). Each returns silently for a handle that names no node.
    static void update_global_transform_recursively(NodePool& nodes, SoundContext& sound_context,
                                                    physics::PhysicsWorld& physics,
                                                    dim2::physics::PhysicsWorld& physics2d,
                                                    NodeHandle handle);
    static void update_visibility_recursively(NodePool& nodes, NodeHandle handle);
    static void update_enabled_flag_recursively(NodePool& nodes, NodeHandle handle);
    // Transforms, then enabled flags, then visibility.
    static void update_hierarchical_data_recursively(NodePool& nodes, SoundContext& sound_context,
                                                     physics::PhysicsWorld& physics,
                                                     dim2::physics::PhysicsWorld& physics2d,
                                                     NodeHandle handle);
    // The same over this graph's own pool and services.
    void update_hierarchical_data_for(NodeHandle handle);

    // ---- transforms without scale ----
    glm::mat4 global_transform_no_scale(NodeHandle handle) const;
    glm::mat4 isometric_global_transform(NodeHandle handle) const;

    // ---- text ----
    // Appends the dump of a subtree: two spaces per level, the node's
    // summary, one "+ Script: init start <debug>" line per script (a level
    // deeper), then the children; "<handle>: Failed to get" for a handle
    // that names no node.
    void recursive_summary(std::size_t depth, NodeHandle handle, std::string& out) const;
    // The whole graph from the root.
    std::string summary() const;
    // "Graph { physics: .., .. }", a line break and the summary.
    std::string debug() const;

    // ---- channels ----
    const kelvane_core::sync::Sender<NodeMessage>& message_sender() const { return message_sender_; }
    const kelvane_core::sync::Sender<NodeScriptMessage>& script_message_sender() const {
        return script_message_sender_;
    }
    // Read by the engine's script processor without waiting.
    kelvane_core::sync::Receiver<NodeScriptMessage>& script_message_receiver() {
        return script_message_receiver_;
    }

    // ---- script bookkeeping ----
    // True while no node can hold a script record: the script processor's
    // walk over every node found none (`mark_script_free`) and nothing that
    // could give a node one has happened since. Every mutable way into the
    // nodes clears it: `operator[]`, `try_get_mut`, `pool_mut`, the reflected
    // fields, adding a node that brings records, loading and resolving. Node
    // kinds' own callbacks, which reach other nodes through the pool they are
    // handed, never give nodes scripts. A scene without scripts then costs
    // the processor nothing per node, every step.
    bool script_free() const { return script_free_; }
    void mark_script_free() { script_free_ = true; }
    void may_hold_scripts() {
        script_free_ = false;
        note_change();
    }

    // ---- change count ----
    // Grows with everything that may change the graph or its nodes: every
    // mutable way into the nodes (those that clear `script_free` above),
    // adding, removing, linking, detaching, taking out and putting back
    // nodes, the update and its recomputed flags, loading, resolving, and
    // a graph moved into or out of this one. Whoever finds the same count
    // before and after code it does not control ran knows that code left
    // every node where it was, with the same records, flags and links (it
    // may have read them). References kept from one reach to the next are
    // not counted: nodes are reached for change through the graph each time.
    std::uint64_t change_count() const { return changes_.value; }
    void note_change() { ++changes_.value; }

    // The instance id of every node in the pool, to its current handle.
    const kelvane_core::hash::HashMap<SceneNodeId, NodeHandle>& instance_id_map() const {
        return instance_id_map_;
    }

    // ---- scene-wide services ----
    physics::PhysicsWorld physics;
    dim2::physics::PhysicsWorld physics2d;
    SoundContext sound_context;
    GraphPerformanceStatistics performance_statistics;
    GraphEventBroadcaster event_broadcaster;
    std::optional<utils::lightmap::Lightmap> lightmap;
    kelvane_core::dyntype::DynTypeContainer user_data;

    // ---- saved form (visit.cpp) ----
    // Region `name` holding "Root", "Pool", "SoundContext", "PhysicsWorld",
    // "PhysicsWorld2D", "Lightmap" and "UserData" (a failure of the last is
    // logged and skipped). Reading wants an empty pool ("Graph pool must be
    // empty on load!" otherwise) and refuses a damaged tree with a User error
    // "The scene's graph is damaged: ..." before anything walks it; a graph
    // read in full has its nodes connected and its instance-id map rebuilt.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // ---- prefabs (resolve.hpp) ----
    // Brings the graph back in line with the models its instances came
    // from: connects every node, inherits, restores integrity, rewrites
    // inherited handles and applies the lightmap.
    void resolve();

    // ---- copies (copy.hpp) ----
    // Copies the subtree at `handle` of this graph into `destination` (which
    // may be this graph) and records every copy in `map`; gives the handle of
    // the subtree root's copy, which is, for the moment, the destination
    // root's last child (or the root of an empty destination). The handles
    // inside the copies are not rewritten: the caller does that with
    // `remap_handles`.
    NodeHandle copy_node_raw(NodeHandle handle, Graph& destination, NodeHandleMap& map,
                             const CopyVariant& variant) const;

private:
    using MessageChannel =
        std::pair<kelvane_core::sync::Sender<NodeMessage>, kelvane_core::sync::Receiver<NodeMessage>>;
    using ScriptChannel = std::pair<kelvane_core::sync::Sender<NodeScriptMessage>,
                                    kelvane_core::sync::Receiver<NodeScriptMessage>>;
    Graph(MessageChannel messages, ScriptChannel script_messages);

    // Copies link along the source's own tree, which holds no loop, so they
    // skip the ancestor walk that would make a deep copy quadratic.
    void link_nodes_unchecked(NodeHandle child, NodeHandle parent);
    // Whether `parent` is `child` or lies in its subtree: linking would
    // make a loop.
    bool parent_in_subtree(NodeHandle child, NodeHandle parent);
    NodeSyncContext sync_context(const GraphUpdateSwitches* switches);
    // The node's slot index must be below the pool's length.
    void forget_instance_id(const SceneNodeId& id, NodeHandle handle);

    // A count that only grows: moving a graph counts as a change of both
    // the graph moved from and the one moved into.
    struct ChangeCount {
        std::uint64_t value = 0;
        ChangeCount() = default;
        ChangeCount(ChangeCount&& other) noexcept : value(other.value) { ++other.value; }
        ChangeCount& operator=(ChangeCount&& other) noexcept {
            value = std::max(value, other.value) + 1;
            ++other.value;
            return *this;
        }
    };

    NodePool pool_;
    NodeHandle root_;
    bool script_free_ = false;
    ChangeCount changes_;
    // The count of queued physics actions when the last sync began.
    std::uint64_t queued_actions_at_sync_ = 0;
    // Scratch of subtree walks; empty between calls.
    std::vector<NodeHandle> stack_;
    kelvane_core::hash::HashMap<SceneNodeId, NodeHandle> instance_id_map_;
    kelvane_core::sync::Sender<NodeMessage> message_sender_;
    kelvane_core::sync::Receiver<NodeMessage> message_receiver_;
    kelvane_core::sync::Sender<NodeScriptMessage> script_message_sender_;
    kelvane_core::sync::Receiver<NodeScriptMessage> script_message_receiver_;

    friend KELVANE_REFLECT(Graph, "kelvane_impl::scene::graph::Graph", "kelvane-impl",
                           KELVANE_FIELD_AS(pool_, "pool"), KELVANE_FIELD(user_data), KELVANE_FIELD(physics),
                           KELVANE_FIELD(physics2d), KELVANE_FIELD(lightmap),
                           KELVANE_FIELD_AS(instance_id_map_, "instance_id_map", read_only));
};

// The node's local transform matrix with its scale set to (1, 1, 1); the
// rest of the transform stays.
glm::mat4 local_transform_no_scale(const NodePool& nodes, NodeHandle handle);
// The product down from the top-most ancestor of each node's
// `local_transform_no_scale`.
glm::mat4 global_transform_no_scale(const NodePool& nodes, NodeHandle handle);
// The node's local position and rotations only (pre-, local and
// post-rotation): no scale, offsets or pivots.
glm::mat4 isometric_local_transform(const NodePool& nodes, NodeHandle handle);
glm::mat4 isometric_local_transform(const base::Base& base);
// The product down from the top-most ancestor of each node's
// `isometric_local_transform`: the rigid pose the physics worlds take.
glm::mat4 isometric_global_transform(const NodePool& nodes, NodeHandle handle);
// The same for a node taken out of the pool (one syncing): its own part
// from `base`, the rest from its parent chain in the pool.
glm::mat4 isometric_global_transform(const NodePool& nodes, const base::Base& base);

}  // namespace kelvane_impl::scene::graph

namespace kelvane_core::reflect {

// A graph cannot be copied by its copy constructor (its channels and node
// connections are its own), so a reflected clone is the graph's one-to-one
// copy, and its debug text is the graph's own.
template <>
struct Reflector<kelvane_impl::scene::graph::Graph>
    : detail::RecordReflector<kelvane_impl::scene::graph::Graph> {
    using G = kelvane_impl::scene::graph::Graph;

    static std::optional<ReflectBox> try_clone_box(Ref self) {
        return ReflectBox::make<G>(cast<G>(self).clone());
    }
    static void debug_text(Ref self, std::string& out) { out += cast<G>(self).debug(); }

    // A reflected edit may reach any node's script list.
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        cast<G>(self).may_hold_scripts();
        RecordReflector<G>::fields_mut(self, callback);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        cast<G>(self).may_hold_scripts();
        RecordReflector<G>::field_mut(self, name, callback);
    }
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback) {
        cast<G>(self).may_hold_scripts();
        RecordReflector<G>::set_field(self, name, std::move(value), callback);
    }
};

}  // namespace kelvane_core::reflect
