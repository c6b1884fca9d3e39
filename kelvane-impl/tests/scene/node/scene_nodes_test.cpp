// The scene nodes by example: transforms, debug lines, node messages, saving
// and loading nodes through the registry, summaries and the render test.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/script/serialization_context.hpp"

namespace kelvane_impl::scene::tests {

using base::BaseBuilder;
using base::NodeMessage;
using base::NodeMessageKind;
using base::NodeScriptMessage;
using kelvane_core::pool::Handle;
using node::Node;
using pivot::Pivot;
using transform::TransformBuilder;
namespace kv = kelvane_core::visitor;

glm::vec3 apply(const glm::mat4& m, glm::vec3 p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

void expect_near(glm::vec3 actual, glm::vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(Transform, MatricesMovePointsAsTheirValuesSay) {
    const float half_turn = std::numbers::pi_v<float>;
    const struct {
        const char* name;
        transform::Transform transform;
        glm::vec3 point;
        glm::vec3 expected;
    } cases[] = {
        {"default is the identity", TransformBuilder().build(), {1, 2, 3}, {1, 2, 3}},
        {"position translates", TransformBuilder().with_local_position({1, 2, 3}).build(), {0, 0, 0}, {1, 2, 3}},
        {"scale about its pivot keeps the pivot",
         TransformBuilder().with_local_scale({2, 2, 2}).with_scaling_pivot({1, 0, 0}).build(),
         {1, 0, 0},
         {1, 0, 0}},
        {"scale about its pivot moves the origin",
         TransformBuilder().with_local_scale({2, 2, 2}).with_scaling_pivot({1, 0, 0}).build(),
         {0, 0, 0},
         {-1, 0, 0}},
        {"rotation about its pivot moves the origin",
         TransformBuilder()
             .with_rotation_pivot({1, 0, 0})
             .with_local_rotation(glm::angleAxis(half_turn, glm::vec3(0, 1, 0)))
             .build(),
         {0, 0, 0},
         {2, 0, 0}},
        {"post-rotation turns the other way",
         TransformBuilder().with_post_rotation(glm::angleAxis(half_turn / 2, glm::vec3(0, 0, 1))).build(),
         {1, 0, 0},
         {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(apply(c.transform.matrix(), c.point), c.expected);
    }
}

TEST(Transform, SettingTheCurrentValueLeavesACleanTransformAlone) {
    transform::Transform t = TransformBuilder().with_local_rotation(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)).build();
    (void)t.matrix();
    const auto flags = t.local_position().flags();
    t.set_local_position(glm::vec3(0.0f));
    t.set_local_rotation(-*t.local_rotation());
    EXPECT_FALSE(t.is_dirty());
    EXPECT_EQ(t.local_position().flags(), flags);
    t.set_local_position(glm::vec3(1.0f));
    EXPECT_TRUE(t.is_dirty());
    EXPECT_TRUE(t.local_position().need_sync());
}

TEST(Transform, AZeroPostRotationFallsBackToTheIdentity) {
    kelvane_core::testing::StdoutCapture capture;
    const glm::mat3 m = transform::build_post_rotation_matrix(glm::quat(0.0f, 0.0f, 0.0f, 0.0f));
    const std::string out = capture.take();
    EXPECT_EQ(m, glm::mat3(1.0f));
    EXPECT_NE(out.find("[WARNING]: Unable to inverse post rotation matrix! Fallback to identity matrix."),
              std::string::npos);
}

TEST(DebugLines, CirclesAndConesAreMadeOfTheirSegments) {
    const float deg = std::numbers::pi_v<float> / 180.0f;
    debug::SceneDrawingContext circle;
    circle.draw_circle(glm::mat4(1.0f), 1.0f);
    ASSERT_EQ(circle.lines.size(), 30u);
    expect_near(circle.lines[0].begin, {1, 0, 0});
    expect_near(circle.lines[0].end, {std::cos(12 * deg), std::sin(12 * deg), 0});
    expect_near(circle.lines.back().end, {1, 0, 0});

    debug::SceneDrawingContext cone;
    cone.draw_cone(glm::mat4(1.0f), false, 1.0f, 2.0f);
    ASSERT_EQ(cone.lines.size(), 48u);
    expect_near(cone.lines[0].begin, {0, 1, 0});
    expect_near(cone.lines[0].end, {std::cos(22.5f * deg), -1, std::sin(22.5f * deg)});

    debug::SceneDrawingContext capped;
    capped.draw_cone(glm::mat4(1.0f), true, 1.0f, 2.0f);
    ASSERT_EQ(capped.lines.size(), 96u);
    expect_near(capped.lines[0].begin, {0, -1, 0});
    expect_near(capped.lines[0].end, {1, -1, 0});
    EXPECT_EQ(capped.lines[0].color, (kelvane_core::color::Color{0, 255, 0, 255}));
}

std::vector<NodeMessageKind> drain(kelvane_core::sync::Receiver<NodeMessage>& receiver) {
    std::vector<NodeMessageKind> kinds;
    while (auto message = receiver.try_recv()) kinds.push_back(message->kind);
    return kinds;
}

// A node's debug text walks its base's fields once; the base's own text hook
// must not send the walk back into itself.
TEST(NodeDebugText, NamesTheBaseAndItsFieldsWithoutLoopingIntoItself) {
    const Node door(std::make_unique<Pivot>(BaseBuilder().with_name("Door").build_base()));
    const std::string text = door.debug();
    EXPECT_TRUE(text.starts_with("Node(")) << text;
    EXPECT_NE(text.find("Base"), std::string::npos) << text;
    EXPECT_NE(text.find("Door"), std::string::npos) << text;
}

TEST(BaseMessages, MutableAccessPostsOnceConnected) {
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<NodeMessage>();
    auto [script_sender, script_receiver] = kelvane_core::sync::unbounded_channel<NodeScriptMessage>();
    // A node in no graph changes without posting anywhere.
    base::Base unconnected = BaseBuilder().build_base();
    unconnected.set_visibility(false);
    EXPECT_FALSE(unconnected.visibility());
    EXPECT_TRUE(drain(receiver).empty());

    base::Base base = BaseBuilder().with_name("Door").build_base();
    base.on_connected_to_graph(Handle<Node>(3, 1), sender, script_sender);
    EXPECT_EQ(drain(receiver), (std::vector{NodeMessageKind::TransformChanged, NodeMessageKind::VisibilityChanged,
                                            NodeMessageKind::EnabledFlagChanged}));
    base.set_visibility(true);
    EXPECT_EQ(drain(receiver), std::vector{NodeMessageKind::VisibilityChanged});
    kelvane_core::reflect::Mut::of(base).fields_mut([](auto) {});
    EXPECT_EQ(drain(receiver).size(), 3u);
    kelvane_core::reflect::Mut::of(base).set_field("tag", kelvane_core::reflect::ReflectBox::make<std::string>("x"),
                                                    [](kelvane_core::reflect::SetFieldResult r) { EXPECT_TRUE(r); });
    EXPECT_TRUE(drain(receiver).empty());
    EXPECT_EQ(*base.tag, "x");
}

TEST(BaseMessages, AClosedChannelIsLoggedAndTheChangeHappens) {
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<NodeMessage>();
    auto [script_sender, script_receiver] = kelvane_core::sync::unbounded_channel<NodeScriptMessage>();
    base::Base base = BaseBuilder().build_base();
    base.on_connected_to_graph(Handle<Node>(1, 1), sender, script_sender);
    { auto gone = std::move(receiver); }
    kelvane_core::testing::StdoutCapture capture;
    base.set_enabled(false);
    EXPECT_NE(capture.take().find("[ERROR]: Operation failed! Reason: sending on a closed channel"),
              std::string::npos);
    EXPECT_FALSE(base.is_enabled());
}

std::shared_ptr<script::SerializationContext> context_with_pivots() {
    auto context = std::make_shared<script::SerializationContext>();
    context->node_constructors.add<Pivot>();
    return context;
}

kv::Visitor reread(const kv::Visitor& writer, std::shared_ptr<script::SerializationContext> context) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes);
    auto reader = kv::Visitor::load_from_memory(*bytes);
    EXPECT_TRUE(reader);
    if (context) reader->blackboard.register_object(std::move(context));
    return std::move(*reader);
}

TEST(NodeContainer, APivotRoundTripsThroughTheRegistry) {
    base::Base original = BaseBuilder().with_name("Door").with_tag("exit").build_base();
    node::NodeContainer saved{Node(Pivot(original))};
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Payload", writer));
    kv::Visitor reader = reread(writer, context_with_pivots());
    node::NodeContainer loaded;
    ASSERT_TRUE(loaded.visit("Payload", reader));
    ASSERT_TRUE(loaded.is_some());
    const Pivot* pivot = loaded.get()->cast<Pivot>();
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->base.name().text(), "Door");
    EXPECT_EQ(*pivot->base.tag, "exit");
    EXPECT_EQ(pivot->base.instance_id, original.instance_id);
}

TEST(NodeContainer, AnUnknownKindIsRefusedByItsUuid) {
    node::NodeContainer saved{Node(Pivot())};
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Payload", writer));
    kv::Visitor reader = reread(writer, std::make_shared<script::SerializationContext>());
    node::NodeContainer loaded;
    auto result = loaded.visit("Payload", reader);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string().find("Unknown node type uuid dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb!") !=
                  std::string::npos,
              true)
        << result.error().to_string();
    EXPECT_FALSE(loaded.is_some());
}

TEST(NodeSummary, NamesHandleKindChildrenScriptsAndPrefabLink) {
    Pivot root(BaseBuilder().with_name("SceneRoot").build_base());
    root.base.self_handle = Handle<Node>(0, 1);
    EXPECT_EQ(root.summary(), "0:1 SceneRoot<pivot::Pivot>");

    Pivot door(BaseBuilder().with_name("Door").build_base());
    door.base.self_handle = Handle<Node>(3, 1);
    door.base.children = {Handle<Node>(4, 1), Handle<Node>(5, 1)};
    door.base.scripts.emplace_back();
    door.base.is_resource_instance_root = true;
    door.base.original_handle_in_resource = Handle<Node>(7, 2);
    EXPECT_EQ(door.summary(), "3:1 Door<pivot::Pivot> 2 children 1 scripts root from:7:2");
}

TEST(NodeRendering, ShouldBeRenderedByTable) {
    const auto far_away = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1000));
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(kelvane_math::Frustum::default_projection());
    ASSERT_TRUE(frustum);
    const struct {
        const char* name;
        graph::physics::BitMask mask;
        bool visible, enabled, culling;
        glm::mat4 where;
        bool expected;
    } cases[] = {
        {"no common bit", graph::physics::BitMask::none(), true, true, false, glm::mat4(1.0f), false},
        {"hidden", graph::physics::BitMask::all(), false, true, false, glm::mat4(1.0f), false},
        {"disabled", graph::physics::BitMask::all(), true, false, false, glm::mat4(1.0f), false},
        {"culling off, outside", graph::physics::BitMask::all(), true, true, false, far_away, true},
        {"culling on, outside", graph::physics::BitMask::all(), true, true, true, far_away, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pivot pivot;
        pivot.base.global_visibility = c.visible;
        pivot.base.global_enabled = c.enabled;
        pivot.base.frustum_culling = kelvane_core::variable::InheritableVariable<bool>(c.culling);
        pivot.base.global_transform = c.where;
        EXPECT_EQ(pivot.should_be_rendered(&*frustum, c.mask), c.expected);
    }
}

}  // namespace kelvane_impl::scene::tests
