#pragma once
// Small node and script kinds for the graph's tests: a probe node that
// counts the calls the graph makes on it and holds node handles in the
// places the copy's rewrite must find (and must leave), and a script.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/script/script.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

struct ProbeCalls {
    int unlinked = 0;
    int local_changed = 0;
    int global_changed = 0;
    int synced = 0;
    int updated = 0;
    int removed = 0;
};

class Probe : public node::NodeKind<Probe> {
public:
    Probe() = default;
    explicit Probe(base::Base b) : base(std::move(b)) {}

    base::Base base;
    NodeHandle target;
    kelvane_core::variable::InheritableVariable<NodeHandle> inherited_target;
    kelvane_core::hash::HashMap<NodeHandle, NodeHandle> links;
    kelvane_core::pool::Handle<pivot::Pivot> pivot_target;
    kelvane_core::pool::Handle<kelvane_math::TriangleDefinition> other_target;
    bool alive = true;
    // Shared by copies, so a test sees the calls on every copy.
    std::shared_ptr<ProbeCalls> calls = std::make_shared<ProbeCalls>();

    // 6c1f3a52-8e0d-4b7a-9f41-2d5e8c7b9a10
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x6c, 0x1f, 0x3a, 0x52, 0x8e, 0x0d, 0x4b, 0x7a, 0x9f, 0x41, 0x2d, 0x5e, 0x8c, 0x7b, 0x9a, 0x10}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    std::string_view type_label() const override { return "probe::Probe"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override {
        return base.visit(name, visitor);
    }

    void on_unlink(Graph&) override { ++calls->unlinked; }
    void on_local_transform_changed(NodeSyncContext&) override { ++calls->local_changed; }
    void on_global_transform_changed(const glm::mat4&, NodeSyncContext&) override { ++calls->global_changed; }
    void sync_native(NodeHandle, NodeSyncContext&) override { ++calls->synced; }
    void update(NodeUpdateContext&) override { ++calls->updated; }
    void on_removed_from_graph(Graph&) override { ++calls->removed; }
    bool is_alive() const override { return alive; }
};

KELVANE_REFLECT(Probe, "kelvane_impl::scene::graph::graph_tests::Probe", "kelvane-impl",
                derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(target),
                KELVANE_FIELD(inherited_target), KELVANE_FIELD(links), KELVANE_FIELD(pivot_target),
                KELVANE_FIELD(other_target))

inline node::Node probe_node(std::string_view name, std::vector<NodeHandle> children = {}) {
    return node::Node(
        Probe(base::BaseBuilder().with_name(name).with_children(std::move(children)).build_base()));
}

inline Probe& probe_at(Graph& graph, NodeHandle handle) {
    return *graph[handle].cast_mut<Probe>();
}

inline std::vector<GraphEvent> drain_events(kelvane_core::sync::Receiver<GraphEvent>& events) {
    std::vector<GraphEvent> out;
    while (auto event = events.try_recv()) out.push_back(*event);
    return out;
}

struct NoteScript : script::ReflectedScript<NoteScript> {
    int note = 7;
    // 0b9e44d1-27c3-4f6a-8d15-c3a0e9f27b64
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x0b, 0x9e, 0x44, 0xd1, 0x27, 0xc3, 0x4f, 0x6a, 0x8d, 0x15, 0xc3, 0xa0, 0xe9, 0xf2, 0x7b, 0x64}};
    kelvane_core::uuid::Uuid id() const override { return uuid; }
    script::VisitResult visit(std::string_view, script::Visitor&) override { return {}; }
};

KELVANE_REFLECT(NoteScript, "kelvane_impl::scene::graph::graph_tests::NoteScript", "kelvane-impl",
                KELVANE_FIELD(note))

}  // namespace kelvane_impl::scene::graph::graph_tests
