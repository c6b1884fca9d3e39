#pragma once
// Node kinds and a script type for tests: the node kinds count every node
// operation the graph, the renderer or the engine calls on them, so a test
// can say which hooks ran and how often; the script is a small reflected,
// saveable script type.
//
//   auto calls = std::make_shared<testing::NodeCalls>();
//   Node node(testing::CountingNode(BaseBuilder().with_name("A").build_base(), calls));
//   ... graph.update(...);
//   EXPECT_EQ(calls->updated, 1);
//
// A copy of a counting node counts into the same record as its source (the
// record is shared), so copies made by the graph are counted too; give a
// copy a record of its own to tell them apart. `CountingNode` and
// `CountingBox` differ only in their type UUID, their label and their box:
// two kinds for tests that need more than one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/script/serialization_context.hpp"

namespace kelvane_impl::testing {

// How often each node operation was called.
struct NodeCalls {
    int removed_from_graph = 0;
    int unlinked = 0;
    int synced = 0;
    int global_transform_changed = 0;
    int local_transform_changed = 0;
    int alive_asked = 0;
    int updated = 0;
    int render_data_collected = 0;
    int render_asked = 0;
    int debug_drawn = 0;
    int validated = 0;
};

// The counting operations, shared by the two kinds.
template <class Derived>
class Counting : public scene::node::NodeKind<Derived> {
public:
    using Handle = kelvane_core::pool::Handle<scene::node::Node>;

    Counting() = default;
    Counting(scene::base::Base b, std::shared_ptr<NodeCalls> record)
        : base(std::move(b)), calls(std::move(record)) {}

    scene::base::Base base;
    std::shared_ptr<NodeCalls> calls = std::make_shared<NodeCalls>();
    // What `is_alive` answers: a node that reports itself dead is removed by
    // the graph's update.
    bool alive = true;
    // What `collect_render_data` answers: Break skips the node's children.
    renderer::RenderControlFlow flow = renderer::RenderControlFlow::Continue;

    void on_removed_from_graph(scene::graph::Graph&) override { ++calls->removed_from_graph; }
    void on_unlink(scene::graph::Graph&) override { ++calls->unlinked; }
    void sync_native(Handle, scene::graph::NodeSyncContext&) override { ++calls->synced; }
    void on_global_transform_changed(const glm::mat4&, scene::graph::NodeSyncContext&) override {
        ++calls->global_transform_changed;
    }
    void on_local_transform_changed(scene::graph::NodeSyncContext&) override {
        ++calls->local_transform_changed;
    }
    bool is_alive() const override {
        ++calls->alive_asked;
        return alive;
    }
    void update(scene::graph::NodeUpdateContext&) override { ++calls->updated; }
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext&) override {
        ++calls->render_data_collected;
        return flow;
    }
    bool should_be_rendered(const kelvane_math::Frustum* frustum,
                            scene::graph::physics::BitMask render_mask) const override {
        ++calls->render_asked;
        return scene::node::NodeTrait::should_be_rendered(frustum, render_mask);
    }
    void debug_draw(scene::debug::SceneDrawingContext&) override { ++calls->debug_drawn; }
    std::expected<void, std::string> validate(const scene::Scene&) const override {
        ++calls->validated;
        return {};
    }

    // Saved as its base alone, like a pivot.
    scene::node::VisitResult visit(std::string_view name, scene::node::Visitor& visitor) override {
        return base.visit(name, visitor);
    }
};

class CountingNode : public Counting<CountingNode> {
public:
    using Counting::Counting;

    // 3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a01
    static kelvane_core::uuid::Uuid type_uuid();
    static scene::node::GraphNodeConstructor constructor();
    std::string_view type_label() const override { return "testing::CountingNode"; }
};

class CountingBox : public Counting<CountingBox> {
public:
    using Counting::Counting;

    // Half the edge of the node's local box.
    float half_extent = 2.0f;

    // 3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a02
    static kelvane_core::uuid::Uuid type_uuid();
    static scene::node::GraphNodeConstructor constructor();
    std::string_view type_label() const override { return "testing::CountingBox"; }
    kelvane_math::AxisAlignedBoundingBox local_bounding_box() const override;
    kelvane_math::AxisAlignedBoundingBox world_bounding_box() const override;
};

// A script type with two saved fields.
struct TestScript : script::ReflectedScript<TestScript> {
    std::uint32_t counter = 0;
    std::string note;

    TestScript() = default;
    TestScript(std::uint32_t counter_, std::string note_) : counter(counter_), note(std::move(note_)) {}

    // 3c0c5a4e-6a0b-4c1e-9d3a-0f6f2b1e7a10
    static kelvane_core::uuid::Uuid type_uuid();
    kelvane_core::uuid::Uuid id() const override { return type_uuid(); }
    // Region `name` with "Counter" and "Note".
    script::VisitResult visit(std::string_view name, script::Visitor& visitor) override;
};

// A script of the test type, ready for a record.
script::Script make_test_script(std::uint32_t counter, std::string note = {});

// Both node kinds (with the pivot) and the test script, registered in a new
// serialization context.
std::shared_ptr<script::SerializationContext> test_serialization_context();

}  // namespace kelvane_impl::testing

namespace kelvane_impl::testing {

KELVANE_REFLECT(CountingNode, "kelvane_impl::testing::CountingNode", "kelvane-impl-tests",
                derived_from<scene::node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(alive))
KELVANE_REFLECT(CountingBox, "kelvane_impl::testing::CountingBox", "kelvane-impl-tests",
                derived_from<scene::node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(alive),
                KELVANE_FIELD(half_extent))
KELVANE_REFLECT(TestScript, "kelvane_impl::testing::TestScript", "kelvane-impl-tests",
                type_doc(" A script of the tests."), KELVANE_FIELD(counter), KELVANE_FIELD(note))

}  // namespace kelvane_impl::testing
