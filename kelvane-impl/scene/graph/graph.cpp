#include "kelvane-impl/scene/graph/graph.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace kelvane_impl::scene::graph {

namespace {

[[noreturn]] void invalid_handle() {
    common::panic("The handle must be valid!");
}

// The messages a node posts and the script requests it is owed travel on
// channels the graph holds both ends of: a failed send means the graph broke.
template <class T>
void send_own(const kelvane_core::sync::Sender<T>& sender, T message) {
    if (!sender.send(std::move(message))) common::panic("A graph's own channel refused a message.");
}

}  // namespace

void GraphEventBroadcaster::broadcast(GraphEvent event) {
    std::erase_if(senders_, [&](const kelvane_core::sync::Sender<GraphEvent>& sender) {
        return !sender.send(event).has_value();
    });
}

Graph::Graph()
    : Graph(kelvane_core::sync::unbounded_channel<NodeMessage>(),
            kelvane_core::sync::unbounded_channel<NodeScriptMessage>()) {}

Graph::Graph(MessageChannel messages, ScriptChannel script_messages)
    : message_sender_(std::move(messages.first)),
      message_receiver_(std::move(messages.second)),
      script_message_sender_(std::move(script_messages.first)),
      script_message_receiver_(std::move(script_messages.second)) {}

Graph Graph::create() {
    Graph graph;
    node::Node root = pivot::PivotBuilder(base::BaseBuilder().with_name("SceneRoot")).build_node();
    const NodeHandle handle = graph.pool_.spawn(std::move(root));
    graph.root_ = handle;
    base::Base& base = graph.pool_.borrow_mut(handle).base_mut();
    base.on_connected_to_graph(handle, graph.message_sender_, graph.script_message_sender_);
    graph.instance_id_map_.insert_or_assign(base.instance_id, handle);
    return graph;
}

Graph Graph::clone() const {
    return clone_one_to_one(*this).first;
}

const node::Node* Graph::try_get(NodeHandle handle) const {
    auto node = pool_.try_borrow(handle);
    return node ? *node : nullptr;
}

node::Node* Graph::try_get_mut(NodeHandle handle) {
    may_hold_scripts();
    auto node = pool_.try_borrow_mut(handle);
    return node ? *node : nullptr;
}

const node::Node& Graph::operator[](NodeHandle handle) const {
    const node::Node* node = try_get(handle);
    if (node == nullptr) invalid_handle();
    return *node;
}

node::Node& Graph::operator[](NodeHandle handle) {
    node::Node* node = try_get_mut(handle);
    if (node == nullptr) invalid_handle();
    return *node;
}

std::optional<NodeHandle> Graph::find(NodeHandle start,
                                      const std::function<bool(const node::Node&)>& predicate) const {
    std::vector<NodeHandle> pending{start};
    while (!pending.empty()) {
        const NodeHandle handle = pending.back();
        pending.pop_back();
        const node::Node* node = try_get(handle);
        if (node == nullptr) continue;
        if (predicate(*node)) return handle;
        const auto& children = node->base().children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::nullopt;
}

NodeHandle Graph::add_node(node::Node node) {
    return add_node_at_handle(std::move(node), pool_.next_spawn_handle());
}

NodeHandle Graph::add_node_at_handle(node::Node node, NodeHandle handle) {
    note_change();
    std::vector<NodeHandle> adopted = std::exchange(node.base_mut().children, {});
    const std::size_t script_count = node.base().scripts.size();
    if (script_count != 0) may_hold_scripts();
    auto spawned = pool_.spawn_at_internal(handle.index, handle.generation, std::move(node));
    if (!spawned) invalid_handle();
    handle = *spawned;

    if (root_.is_none()) {
        root_ = handle;
    } else {
        link_nodes(handle, root_);
    }
    for (const NodeHandle child : adopted) link_nodes(child, handle);

    event_broadcaster.broadcast(GraphEvent{handle, GraphEventKind::Added});
    for (std::size_t i = 0; i < script_count; ++i) {
        send_own(script_message_sender_,
                 NodeScriptMessage{base::node_script_message::InitializeScript{handle, i}});
    }
    base::Base& base = pool_.borrow_mut(handle).base_mut();
    base.on_connected_to_graph(handle, message_sender_, script_message_sender_);
    instance_id_map_.insert_or_assign(base.instance_id, handle);
    return handle;
}

void Graph::link_nodes(NodeHandle child, NodeHandle parent) {
    if (!is_valid_handle(child) || !is_valid_handle(parent)) invalid_handle();
    // A parent inside the child's own subtree would cut that subtree off the
    // tree into a loop no walk ever leaves.
    if (parent_in_subtree(child, parent)) {
        common::panic(
            fmt::format("A node cannot be linked under its own descendant: {} under {}.", child, parent));
    }
    link_nodes_unchecked(child, parent);
}

bool Graph::parent_in_subtree(NodeHandle child, NodeHandle parent) {
    if (child == parent) return true;
    // Two walks in step, one node each at a time: up from the parent to the
    // root, and through the child's subtree. Whichever ends first settles
    // it, so the cost is the smaller of the parent's depth and the child's
    // subtree: a chain grown at its deep end (a leaf linked under the last
    // node) or at its top (a chain linked under a shallow node) links in
    // constant time each, where the walk up alone made a deep chain
    // quadratic.
    std::vector<NodeHandle> below = std::exchange(stack_, {});
    below.clear();
    const auto& first = pool_.borrow(child).base().children;
    below.insert(below.end(), first.begin(), first.end());
    NodeHandle up = pool_.borrow(parent).base().parent;
    bool found = false;
    for (;;) {
        if (up.is_none()) break;  // the parent's ancestors hold no child
        if (up == child) {
            found = true;
            break;
        }
        const node::Node* above = try_get(up);
        if (above == nullptr) break;
        up = above->base().parent;

        if (below.empty()) break;  // the whole subtree seen, the parent not in it
        const NodeHandle next = below.back();
        below.pop_back();
        if (next == parent) {
            found = true;
            break;
        }
        if (const node::Node* under = try_get(next)) {
            const auto& children = under->base().children;
            below.insert(below.end(), children.begin(), children.end());
        }
    }
    below.clear();
    if (below.capacity() > stack_.capacity()) stack_ = std::move(below);
    return found;
}

void Graph::link_nodes_unchecked(NodeHandle child, NodeHandle parent) {
    note_change();
    isolate_node(child);
    pool_.borrow_mut(child).base_mut().parent = parent;
    pool_.borrow_mut(parent).base_mut().children.push_back(child);
    send_own(message_sender_, NodeMessage{child, base::NodeMessageKind::TransformChanged});
}

void Graph::isolate_node(NodeHandle handle) {
    note_change();
    // Straight through the pool: relinking gives no node a script.
    auto node = pool_.try_borrow_mut(handle);
    if (!node) invalid_handle();
    const NodeHandle parent = std::exchange((*node)->base_mut().parent, NodeHandle::NONE);
    if (auto parent_node = pool_.try_borrow_mut(parent)) {
        auto& siblings = (*parent_node)->base_mut().children;
        if (auto found = std::ranges::find(siblings, handle); found != siblings.end()) siblings.erase(found);
    }
    auto [ticket, taken] = pool_.take_with_ticket(handle);
    taken->on_unlink(*this);
    pool_.return_with_ticket(std::move(ticket), std::move(taken));
}

void Graph::forget_instance_id(const SceneNodeId& id, NodeHandle handle) {
    // Another node may have been added with the same id since; its entry stays.
    if (auto entry = instance_id_map_.find(id); entry != instance_id_map_.end() && entry->second == handle) {
        instance_id_map_.erase(entry);
    }
}

void Graph::remove_node(NodeHandle handle) {
    note_change();
    isolate_node(handle);
    if (handle == root_) root_ = NodeHandle::NONE;
    // Taken out for the walk, so that a node's removal callback may itself
    // remove nodes without trampling on this walk.
    std::vector<NodeHandle> pending = std::exchange(stack_, {});
    pending.clear();
    pending.push_back(handle);
    while (!pending.empty()) {
        const NodeHandle current = pending.back();
        pending.pop_back();
        if (!is_valid_handle(current)) invalid_handle();
        const auto& children = pool_.borrow(current).base().children;
        pending.insert(pending.end(), children.begin(), children.end());
        node::Node removed = pool_.free(current);
        forget_instance_id(removed.base().instance_id, current);
        removed->on_removed_from_graph(*this);
        event_broadcaster.broadcast(GraphEvent{current, GraphEventKind::Removed});
    }
    if (pending.capacity() > stack_.capacity()) stack_ = std::move(pending);
}

std::pair<kelvane_core::pool::PoolTicket<node::Node>, node::Node> Graph::take_reserved(NodeHandle handle) {
    note_change();
    isolate_node(handle);
    if (handle == root_) root_ = NodeHandle::NONE;
    auto taken = pool_.take_with_ticket(handle);
    forget_instance_id(taken.second.base().instance_id, handle);
    taken.second->on_removed_from_graph(*this);
    return taken;
}

NodeHandle Graph::put_back_reserved(kelvane_core::pool::PoolTicket<node::Node>&& ticket, node::Node node) {
    note_change();
    const NodeHandle handle = pool_.handle_from_index(ticket.index());
    if (!node.base().scripts.empty()) may_hold_scripts();
    node.base_mut().parent = NodeHandle::NONE;
    base::Base& base = node.base_mut();
    base.on_connected_to_graph(handle, message_sender_, script_message_sender_);
    instance_id_map_.insert_or_assign(base.instance_id, handle);
    pool_.return_with_ticket(std::move(ticket), std::move(node));
    if (root_.is_none()) root_ = handle;
    return handle;
}

glm::mat4 Graph::global_transform_no_scale(NodeHandle handle) const {
    return graph::global_transform_no_scale(pool_, handle);
}

glm::mat4 Graph::isometric_global_transform(NodeHandle handle) const {
    return graph::isometric_global_transform(pool_, handle);
}

void Graph::recursive_summary(std::size_t depth, NodeHandle handle, std::string& out) const {
    std::vector<std::pair<NodeHandle, std::size_t>> pending{{handle, depth}};
    while (!pending.empty()) {
        const auto [current, level] = pending.back();
        pending.pop_back();
        out.append(2 * level, ' ');
        const node::Node* node = try_get(current);
        if (node == nullptr) {
            out += fmt::format("{}: Failed to get\n", current);
            continue;
        }
        out += (*node)->summary();
        out += '\n';
        for (const base::ScriptRecord& record : node->base().scripts) {
            if (!record.script) continue;
            out.append(2 * (level + 1), ' ');
            out += "+ Script: ";
            if (record.script->initialized) out += "init ";
            if (record.script->started) out += "start ";
            out += record.script->debug();
            out += '\n';
        }
        const auto& children = node->base().children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, level + 1);
    }
}

std::string Graph::summary() const {
    std::string out;
    recursive_summary(0, root_, out);
    return out;
}

std::string Graph::debug() const {
    std::string out = "Graph { physics: PhysicsWorld, physics2d: PhysicsWorld, sound_context: ";
    out += sound_context.debug();
    out += fmt::format(
        ", performance_statistics: GraphPerformanceStatistics, event_broadcaster: "
        "GraphEventBroadcaster has {} senders., lightmap: {}, instance_id_map: {} entries }}\n",
        event_broadcaster.subscriber_count(), lightmap ? "Some(Lightmap)" : "None", instance_id_map_.size());
    out += summary();
    return out;
}

namespace {

const base::Base& base_at(const NodePool& nodes, NodeHandle handle) {
    auto node = nodes.try_borrow(handle);
    if (!node) common::panic(node.error().text());
    return (*node)->base();
}

// The product down from the top-most ancestor of `local` of each node.
template <class Local>
glm::mat4 chained_transform(const NodePool& nodes, NodeHandle handle, Local local) {
    glm::mat4 result = local(nodes, handle);
    for (NodeHandle up = base_at(nodes, handle).parent; up.is_some(); up = base_at(nodes, up).parent) {
        result = local(nodes, up) * result;
    }
    return result;
}

}  // namespace

glm::mat4 local_transform_no_scale(const NodePool& nodes, NodeHandle handle) {
    transform::Transform transform = base_at(nodes, handle).local_transform();
    transform.set_local_scale(glm::vec3(1.0f));
    return transform.matrix();
}

glm::mat4 global_transform_no_scale(const NodePool& nodes, NodeHandle handle) {
    return chained_transform(nodes, handle, local_transform_no_scale);
}

glm::mat4 isometric_local_transform(const NodePool& nodes, NodeHandle handle) {
    return isometric_local_transform(base_at(nodes, handle));
}

glm::mat4 isometric_local_transform(const base::Base& base) {
    const transform::Transform& local = base.local_transform();
    return transform::TransformBuilder()
        .with_local_position(*local.local_position())
        .with_local_rotation(*local.local_rotation())
        .with_pre_rotation(*local.pre_rotation())
        .with_post_rotation(*local.post_rotation())
        .build()
        .matrix();
}

glm::mat4 isometric_global_transform(const NodePool& nodes, NodeHandle handle) {
    return chained_transform(
        nodes, handle, [](const NodePool& pool, NodeHandle h) { return isometric_local_transform(pool, h); });
}

glm::mat4 isometric_global_transform(const NodePool& nodes, const base::Base& base) {
    glm::mat4 result = isometric_local_transform(base);
    if (nodes.try_borrow(base.parent)) result = isometric_global_transform(nodes, base.parent) * result;
    return result;
}

}  // namespace kelvane_impl::scene::graph
