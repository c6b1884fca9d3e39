// The graph's per-frame update: node messages turned into recomputed
// subtrees, native sync, the physics steps, the node updates and the removal
// of dead nodes (graph.hpp has the order and what callers may rely on).

#include <chrono>
#include <utility>

#include "common/panic.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/action_queue.hpp"

namespace kelvane_impl::scene::graph {

namespace {

using Clock = std::chrono::steady_clock;

// One byte per slot of these, per kind of change.
enum MessageFlag : std::uint8_t {
    TransformFlag = 1,
    VisibilityFlag = 2,
    EnabledFlag = 4,
};

std::uint8_t flag_of(base::NodeMessageKind kind) {
    switch (kind) {
        case base::NodeMessageKind::TransformChanged:
            return TransformFlag;
        case base::NodeMessageKind::VisibilityChanged:
            return VisibilityFlag;
        case base::NodeMessageKind::EnabledFlagChanged:
            return EnabledFlag;
    }
    return 0;
}

// Pushes the children so that the first child comes off the stack next: a
// pre-order walk in child order.
void push_children(const node::Node& node, std::vector<NodeHandle>& pending) {
    const auto& children = node.base().children;
    pending.insert(pending.end(), children.rbegin(), children.rend());
}

// A flag of the whole subtree below `top`: the node's own global value is
// its own when it has no live parent, else its own only while the parent's
// is on. Nothing of the node is called.
template <class Own, class Global>
void update_flag_recursively(NodePool& nodes, NodeHandle top, Own own, Global global) {
    std::vector<NodeHandle> pending{top};
    while (!pending.empty()) {
        const NodeHandle handle = pending.back();
        pending.pop_back();
        auto found = nodes.try_borrow_mut(handle);
        if (!found) continue;
        node::Node* node = *found;
        base::Base& base = node->base_mut();
        bool value = own(base);
        if (auto parent = nodes.try_borrow(base.parent)) value = value && global((*parent)->base());
        global(base) = value;
        push_children(*node, pending);
    }
}

// Puts a node taken out of the pool back, its slot marked settled when the
// node says its sync has nothing to do: it is at hand now, so the next sync
// need not read it to know (taking it out cleared the mark).
void return_and_mark(NodePool& nodes, kelvane_core::pool::PoolTicket<node::Node>&& ticket,
                     node::Node&& node) {
    const std::uint32_t index = ticket.index();
    const bool settled = node->sync_settled();
    nodes.return_with_ticket(std::move(ticket), std::move(node));
    nodes.records()[index].payload.set_sync_settled(settled);
}

}  // namespace

NodeSyncContext Graph::sync_context(const GraphUpdateSwitches* switches) {
    return NodeSyncContext{pool_, physics, physics2d, sound_context, switches};
}

void Graph::update_global_transform_recursively(NodePool& nodes, SoundContext& sound_context,
                                                physics::PhysicsWorld& physics,
                                                dim2::physics::PhysicsWorld& physics2d, NodeHandle top) {
    NodeSyncContext context{nodes, physics, physics2d, sound_context, nullptr};
    std::vector<NodeHandle> pending{top};
    while (!pending.empty()) {
        const NodeHandle handle = pending.back();
        pending.pop_back();
        auto taken = nodes.try_take_with_ticket(handle);
        if (!taken) continue;
        auto& [ticket, node] = *taken;
        glm::mat4 parent_global(1.0f);
        if (auto parent = nodes.try_borrow(node.base().parent))
            parent_global = (*parent)->base().global_transform;
        const glm::mat4 global = parent_global * node.base().local_transform().matrix();
        // The node still holds its previous global transform during the call.
        node->on_global_transform_changed(global, context);
        node.base_mut().global_transform = global;
        push_children(node, pending);
        return_and_mark(nodes, std::move(ticket), std::move(node));
    }
}

void Graph::update_visibility_recursively(NodePool& nodes, NodeHandle handle) {
    update_flag_recursively(
        nodes, handle, [](const base::Base& base) { return base.visibility(); },
        [](const base::Base& base) -> bool& { return base.global_visibility; });
}

void Graph::update_enabled_flag_recursively(NodePool& nodes, NodeHandle handle) {
    update_flag_recursively(
        nodes, handle, [](const base::Base& base) { return base.is_enabled(); },
        [](const base::Base& base) -> bool& { return base.global_enabled; });
}

void Graph::update_hierarchical_data_recursively(NodePool& nodes, SoundContext& sound_context,
                                                 physics::PhysicsWorld& physics,
                                                 dim2::physics::PhysicsWorld& physics2d, NodeHandle handle) {
    update_global_transform_recursively(nodes, sound_context, physics, physics2d, handle);
    update_enabled_flag_recursively(nodes, handle);
    update_visibility_recursively(nodes, handle);
}

void Graph::update_hierarchical_data_for(NodeHandle handle) {
    note_change();
    update_hierarchical_data_recursively(pool_, sound_context, physics, physics2d, handle);
}

void Graph::process_node_messages() {
    note_change();
    // Which kinds each slot is already covered for, and the tops of the
    // subtrees still to recompute with the kinds to apply.
    std::vector<std::uint8_t> covered(pool_.record_count(), 0);
    kelvane_core::hash::HashMap<NodeHandle, std::uint8_t> tops;
    NodeSyncContext context = sync_context(nullptr);
    std::vector<NodeHandle> pending = std::exchange(stack_, {});

    while (std::optional<NodeMessage> message = message_receiver_.try_recv()) {
        const NodeHandle handle = message->node;
        // A message for a node removed since it was sent marks nothing, so a
        // node that took the slot over is still recomputed.
        if (!is_valid_handle(handle)) continue;
        const std::uint8_t flag = flag_of(message->kind);
        if (message->kind == base::NodeMessageKind::TransformChanged) {
            auto [ticket, node] = pool_.take_with_ticket(handle);
            node->on_local_transform_changed(context);
            return_and_mark(pool_, std::move(ticket), std::move(node));
        }
        if ((covered[handle.index] & flag) != 0) continue;
        covered[handle.index] |= flag;
        tops[handle] |= flag;

        // Everything below is covered now; tops found there are not tops.
        // A node already covered for this kind has its whole subtree covered
        // and no top below it (whoever covered it walked there first), so the
        // walk stops at it: messages that arrive leaf first, as a subtree
        // built bottom-up sends them, cost one visit per node, not one per
        // node and ancestor.
        pending.clear();
        push_children(pool_.borrow(handle), pending);
        while (!pending.empty()) {
            const NodeHandle below = pending.back();
            pending.pop_back();
            const node::Node* node = try_get(below);
            if (node == nullptr) continue;
            if (auto top = tops.find(below); top != tops.end()) {
                top->second &= static_cast<std::uint8_t>(~flag);
                if (top->second == 0) tops.erase(top);
            }
            if ((covered[below.index] & flag) != 0) continue;
            covered[below.index] |= flag;
            push_children(*node, pending);
        }
    }
    pending.clear();
    stack_ = std::move(pending);

    for (const auto& [top, flags] : tops) {
        if ((flags & TransformFlag) != 0) {
            update_global_transform_recursively(pool_, sound_context, physics, physics2d, top);
        }
        if ((flags & VisibilityFlag) != 0) update_visibility_recursively(pool_, top);
        if ((flags & EnabledFlag) != 0) update_enabled_flag_recursively(pool_, top);
    }
}

void Graph::update_node(NodeHandle handle, glm::vec2 frame_size, float dt, bool delete_dead_nodes) {
    note_change();
    auto taken = pool_.try_take_with_ticket(handle);
    if (!taken) return;
    auto& [ticket, node] = *taken;
    bool dead = !node->is_alive();
    if (node.base().global_enabled) {
        NodeUpdateContext context{frame_size, dt, pool_, physics, physics2d, sound_context};
        node->update(context);
        if (delete_dead_nodes) {
            if (std::optional<float>& lifetime = node.base_mut().lifetime.get_value_mut_silent()) {
                *lifetime -= dt;
                if (*lifetime <= 0.0f) dead = true;
            }
        }
    }
    // Whether its own update left its sync anything to do is known now.
    return_and_mark(pool_, std::move(ticket), std::move(node));
    if (dead && delete_dead_nodes) remove_node(handle);
}

void Graph::update(glm::vec2 frame_size, float dt, const GraphUpdateSwitches& switches) {
    note_change();
    sound_context.native.state()->paused = switches.paused;
    if (switches.paused) return;

    auto start = Clock::now();
    process_node_messages();
    performance_statistics.hierarchical_properties_time = Clock::now() - start;

    start = Clock::now();
    NodeSyncContext context = sync_context(&switches);
    // Every node's sync, in slot order, but for the slots marked settled:
    // whenever the graph has a node out of its slot (to sync, update or move
    // it) it asks the node whether its sync would do nothing, and marks the
    // slot so; any mutable reach of the node through the pool clears the
    // mark. A settled node is passed over by its mark alone, without being
    // read, unless physics actions were queued (anywhere) since the last
    // sync: a queue takes actions through shared references, which leave no
    // mark.
    const std::uint64_t queued_actions = physics::queued_action_count();
    const bool trust_settled = queued_actions == queued_actions_at_sync_;
    queued_actions_at_sync_ = queued_actions;
    const std::uint32_t slot_count = pool_.record_count();
    for (std::uint32_t index = 0; index < slot_count; ++index) {
        if (trust_settled && pool_.records()[index].payload.sync_settled()) continue;
        const NodeHandle handle = pool_.handle_from_index(index);
        auto taken = pool_.try_take_with_ticket(handle);
        if (!taken) continue;
        auto& [ticket, node] = *taken;
        node->sync_native(handle, context);
        return_and_mark(pool_, std::move(ticket), std::move(node));
    }
    performance_statistics.sync_time = Clock::now() - start;

    // The worlds reset and time their own statistics; the chosen step
    // (their fixed one, the frame's, or 0 with time frozen) is theirs too.
    if (switches.physics) {
        physics.step(dt, switches.physics_dt);
        performance_statistics.physics = physics.performance_statistics;
    }
    if (switches.physics2d) {
        physics2d.update(dt, switches.physics_dt);
        performance_statistics.physics2d = physics2d.performance_statistics;
    }

    performance_statistics.sound_update_time = sound_context.native.state()->render_duration;

    if (switches.node_subset) {
        for (const NodeHandle handle : *switches.node_subset) {
            update_node(handle, frame_size, dt, switches.delete_dead_nodes);
        }
        return;
    }
    const std::uint32_t count_before = pool_.record_count();
    for (std::uint32_t index = 0; index < count_before; ++index) {
        const NodeHandle handle = pool_.handle_from_index(index);
        if (handle.is_some()) update_node(handle, frame_size, dt, switches.delete_dead_nodes);
    }
}

}  // namespace kelvane_impl::scene::graph
