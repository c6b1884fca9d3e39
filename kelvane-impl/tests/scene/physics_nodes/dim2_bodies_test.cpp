// 2D rigid body and collider nodes on a real graph: bodies fall, land and
// sleep; properties and queued actions reach the native bodies at the next
// sync; groups, combine rules and sensors decide contacts; validation and
// the saved shape explain bad setups; values Box2D cannot take never reach it.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::dim2 {
namespace {

using collider::Collider;
using graph::Graph;
using graph::physics::BitMask;
using graph::physics::CoefficientCombineRule;
using graph::physics::InteractionGroups;
using graph::physics::RigidBodyType;
using rigidbody::RigidBody;
namespace kv = kelvane_core::visitor;
namespace np = dim2::physics;

constexpr float dt = 1.0f / 60.0f;

struct Made {
    node::NodeHandle body;
    node::NodeHandle collider;
};

Made add_body(Graph& graph, RigidBodyType type, glm::vec2 position, collider::ColliderShape shape,
              const std::function<void(Collider&)>& tune = {}) {
    RigidBody body(base::BaseBuilder().with_name("Rigid Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(glm::vec3(position, 0.0f));
    const node::NodeHandle body_handle = graph.add_node(node::Node(std::move(body)));
    Collider collider(base::BaseBuilder().with_name("Collider").build_base());
    collider.shape = std::move(shape);
    if (tune) tune(collider);
    const node::NodeHandle collider_handle = graph.add_node(node::Node(std::move(collider)));
    graph.link_nodes(collider_handle, body_handle);
    return {body_handle, collider_handle};
}

Made add_ground(Graph& graph, const std::function<void(Collider&)>& tune = {}) {
    return add_body(graph, RigidBodyType::Static, glm::vec2(0.0f),
                    collider::CuboidShape{glm::vec2(20.0f, 0.5f)}, tune);
}

RigidBody& body_of(Graph& graph, node::NodeHandle handle) {
    return *graph[handle].cast_mut<RigidBody>();
}

np::RigidBodyView native_of(Graph& graph, node::NodeHandle handle) {
    auto view = graph.physics2d.bodies().modify(body_of(graph, handle).native_body);
    EXPECT_TRUE(view.has_value());
    return *view;
}

glm::vec2 position_of(Graph& graph, node::NodeHandle handle) {
    return glm::vec2(body_of(graph, handle).base.local_transform().local_position().get());
}

// The nodes' creation and removal lines are information lines, written only
// while they are switched on; each test that reads them switches them on
// and leaves the switch as it found it.
struct InformationLines {
    InformationLines()
        : was(kelvane_core::log::Log::is_enabled(kelvane_core::log::MessageKind::Information)) {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, true);
    }
    ~InformationLines() {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, was);
    }
    bool was;
};

void run(Graph& graph, float seconds) {
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) graph.update(glm::vec2(0.0f), dt, graph::GraphUpdateSwitches{});
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(RigidBody2D, UnitBoxDroppedOntoStaticCuboidRestsAndSleeps) {
    InformationLines information;
    kelvane_core::testing::StdoutCapture capture;
    Graph graph;
    add_ground(graph);
    const Made box = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f, 3.0f), collider::CuboidShape{});
    run(graph, 5.0f);
    const std::string log = capture.take();
    // Ground top at 0.5, box half height 0.5.
    EXPECT_NEAR(position_of(graph, box.body).y, 1.0f, 0.01f);
    EXPECT_NEAR(position_of(graph, box.body).x, 0.0f, 0.01f);
    EXPECT_TRUE(body_of(graph, box.body).sleeping);
    EXPECT_EQ(graph.physics2d.bodies().len(), 2u);
    EXPECT_EQ(graph.physics2d.colliders().len(), 2u);
    EXPECT_TRUE(contains(log, "Native rigid body was created for node Rigid Body")) << log;
    EXPECT_TRUE(contains(log, "Native collider was created for node Collider")) << log;
}

TEST(RigidBody2D, ShapesLandAtTheirHeights) {
    Graph graph;
    add_ground(graph);
    const struct {
        const char* what;
        collider::ColliderShape shape;
        float x;
        float rest_height;  // of the body's origin
    } cases[] = {
        {"ball", collider::BallShape{0.25f}, -6.0f, 0.75f},
        {"lying capsule", collider::CapsuleShape{glm::vec2(-0.5f, 0.0f), glm::vec2(0.5f, 0.0f), 0.25f}, -2.0f,
         0.75f},
        {"triangle",
         collider::TriangleShape{glm::vec2(-0.5f, 0.0f), glm::vec2(0.5f, 0.0f), glm::vec2(0.0f, 0.5f)}, 2.0f,
         0.5f},
    };
    std::vector<node::NodeHandle> handles;
    for (const auto& c : cases)
        handles.push_back(add_body(graph, RigidBodyType::Dynamic, glm::vec2(c.x, 2.0f), c.shape).body);
    run(graph, 5.0f);
    for (std::size_t i = 0; i < handles.size(); ++i)
        EXPECT_NEAR(position_of(graph, handles[i]).y, cases[i].rest_height, 0.02f) << cases[i].what;
}

TEST(RigidBody2D, SyncPushesChangesAndQueuedActions) {
    struct Case {
        const char* what;
        RigidBodyType type;
        // Runs after the body exists and has fallen asleep on the ground.
        std::function<void(RigidBody&)> change;
        std::function<void(Graph&, const Made&)> check;
    };
    const Case cases[] = {
        {"lin_vel on a static body", RigidBodyType::Static,
         [](RigidBody& b) { b.lin_vel.set_value_and_mark(glm::vec2(1.0f, 2.0f)); },
         [](Graph& g, const Made& m) {
             EXPECT_FALSE(body_of(g, m.body).lin_vel.need_sync());
             EXPECT_EQ(native_of(g, m.body).lin_vel(), glm::vec2(0.0f));
         }},
        {"lin_vel on a dynamic body wakes it", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.lin_vel.set_value_and_mark(glm::vec2(3.0f, 0.0f)); },
         [](Graph& g, const Made& m) {
             EXPECT_FALSE(native_of(g, m.body).is_sleeping());
             EXPECT_GT(position_of(g, m.body).x, 0.01f);
         }},
        {"a force does not wake a sleeper", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.add_force(glm::vec2(1000.0f, 0.0f)); },
         [](Graph& g, const Made& m) {
             EXPECT_TRUE(native_of(g, m.body).is_sleeping());
             EXPECT_EQ(position_of(g, m.body).x, 0.0f);
         }},
        {"a force on an awake body acts one step", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.wake_up();
             b.add_force(glm::vec2(60.0f, 0.0f));  // 2 kg: 30 m/s² for 1/60 s
         },
         [](Graph& g, const Made& m) {
             // One step of 0.5 m/s, then friction-free sliding on a
             // friction-free floor.
             EXPECT_NEAR(native_of(g, m.body).lin_vel().x, 0.5f, 0.01f);
             EXPECT_FALSE(body_of(g, m.body).reset_forces_pending);
         }},
        {"an impulse changes velocity at once", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.wake_up();
             b.apply_impulse(glm::vec2(2.0f, 0.0f));
         },
         [](Graph& g, const Made& m) { EXPECT_NEAR(native_of(g, m.body).lin_vel().x, 1.0f, 0.01f); }},
        {"a next translation leaves a dynamic body", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.set_next_translation(glm::vec2(5.0f, 1.0f)); },
         [](Graph& g, const Made& m) { EXPECT_NEAR(position_of(g, m.body).x, 0.0f, 1e-4f); }},
        {"a next translation moves a position-based kinematic body", RigidBodyType::KinematicPositionBased,
         [](RigidBody& b) { b.set_next_translation(glm::vec2(5.0f, 1.0f)); },
         [](Graph& g, const Made& m) { EXPECT_EQ(position_of(g, m.body), glm::vec2(5.0f, 1.0f)); }},
        {"a next rotation turns a position-based kinematic body", RigidBodyType::KinematicPositionBased,
         [](RigidBody& b) { b.set_next_rotation(0.5f); },
         [](Graph& g, const Made& m) { EXPECT_NEAR(native_of(g, m.body).angle(), 0.5f, 1e-5f); }},
        {"a translation lock holds a body against gravity", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.translation_locked.set_value_and_mark(true);
             b.lin_vel.set_value_and_mark(glm::vec2(0.0f, 5.0f));
         },
         [](Graph& g, const Made& m) {
             EXPECT_TRUE(native_of(g, m.body).translation_locked());
             EXPECT_NEAR(position_of(g, m.body).y, 1.0f, 0.02f);
         }},
        {"a static body type stops the body", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.lin_vel.set_value_and_mark(glm::vec2(3.0f, 0.0f));
             b.body_type.set_value_and_mark(RigidBodyType::Static);
         },
         [](Graph& g, const Made& m) {
             EXPECT_EQ(native_of(g, m.body).lin_vel(), glm::vec2(0.0f));
             EXPECT_EQ(native_of(g, m.body).body_type(), RigidBodyType::Static);
         }},
        {"a new additional mass", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.mass.set_value_and_mark(4.0f); },
         [](Graph& g, const Made& m) { EXPECT_NEAR(native_of(g, m.body).mass(), 5.0f, 1e-4f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_ground(graph);
        const Made made = add_body(graph, c.type, glm::vec2(0.0f, 1.0f), collider::CuboidShape{});
        run(graph, 2.0f);
        if (c.type == RigidBodyType::Dynamic) {
            ASSERT_TRUE(native_of(graph, made.body).is_sleeping());
        }
        c.change(body_of(graph, made.body));
        run(graph, dt);
        run(graph, dt);
        c.check(graph, made);
    }
}

// As in 3D: a settled body is passed over by the syncs, and every way of
// changing it or its collider still reaches the engine.
TEST(RigidBody2D, ChangesReachASettledBodyWhateverTheRoute) {
    struct Case {
        const char* what;
        // A static body is never read back, so it sends no transform
        // message: nothing but the change can bring it back into the sync.
        RigidBodyType type;
        std::function<void(Graph&, const Made&)> change;
        std::function<void(Graph&, const Made&)> check;
    };
    const Case cases[] = {
        {"a force queued through a shared reference", RigidBodyType::Static,
         [](Graph& g, const Made& m) {
             std::as_const(g)[m.body].cast<RigidBody>()->queue(
                 rigidbody::action::AddForce{glm::vec2(1.0f, 0.0f)});
         },
         // Taken by the sync: the queue is empty and the force marked for reset.
         [](Graph& g, const Made& m) {
             const RigidBody& body = *std::as_const(g)[m.body].cast<RigidBody>();
             EXPECT_EQ(body.pending_actions.size(), 0u);
             EXPECT_TRUE(body.reset_forces_pending);
         }},
        {"a friction set on the collider through the pool", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) {
             g.pool_mut().borrow_mut(m.collider).cast_mut<Collider>()->friction.set_value_and_mark(0.75f);
         },
         [](Graph& g, const Made& m) {
             const auto desc = g.physics2d.colliders().desc(g[m.collider].cast<Collider>()->native);
             ASSERT_TRUE(desc.has_value());
             EXPECT_EQ(desc->friction, 0.75f);
         }},
        {"the body disabled", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) { g[m.body].base_mut().set_enabled(false); },
         [](Graph& g, const Made&) { EXPECT_EQ(g.physics2d.bodies().len(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_ground(graph);
        const Made made = add_body(graph, c.type, glm::vec2(0.0f, 1.0f), collider::CuboidShape{});
        run(graph, 3.0f);
        // Settled: the case starts from slots that the sync passes over,
        // looked at without reaching the nodes for change.
        const Graph& seen = graph;
        ASSERT_TRUE(seen.pool().records()[made.body.index].payload.sync_settled());
        ASSERT_TRUE(seen.pool().records()[made.collider.index].payload.sync_settled());
        if (c.type == RigidBodyType::Dynamic) {
            ASSERT_TRUE(
                seen.physics2d.bodies().get(seen[made.body].cast<RigidBody>()->native_body)->is_sleeping());
        }
        c.change(graph, made);
        // At the very next update, as for a body that was never passed over.
        run(graph, dt);
        c.check(graph, made);
    }
}

TEST(RigidBody2D, ParentMovesTeleportOnlyBeyondTheThreshold) {
    const struct {
        float shift;
        bool teleports;
    } cases[] = {{0.0005f, false}, {0.01f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        Graph graph;
        const node::NodeHandle parent =
            graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().build_base())));
        const Made made = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f), collider::BallShape{});
        graph.link_nodes(made.body, parent);
        graph.physics2d.gravity = glm::vec2(0.0f);
        run(graph, dt);
        graph[parent].base_mut().local_transform_mut().set_local_position(glm::vec3(c.shift, 0.0f, 0.0f));
        run(graph, dt);
        EXPECT_EQ(native_of(graph, made.body).translation().x == 0.0f, !c.teleports);
        if (c.teleports) {
            EXPECT_NEAR(native_of(graph, made.body).translation().x, c.shift, 1e-6f);
        }
    }
}

TEST(RigidBody2D, DisablingRemovesSilentlyEnablingCreatesAndRemovalAlwaysLogs) {
    Graph graph;
    const Made made = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f), collider::BallShape{});
    run(graph, dt);
    ASSERT_EQ(graph.physics2d.bodies().len(), 1u);
    InformationLines information;
    {
        kelvane_core::testing::StdoutCapture capture;
        graph[made.body].base_mut().set_enabled(false);
        run(graph, dt);
        EXPECT_EQ(graph.physics2d.bodies().len(), 0u);
        EXPECT_EQ(graph.physics2d.colliders().len(), 0u);
        EXPECT_EQ(capture.take(), "");
    }
    {
        kelvane_core::testing::StdoutCapture capture;
        graph[made.body].base_mut().set_enabled(true);
        run(graph, 2 * dt);
        EXPECT_EQ(graph.physics2d.colliders().len(), 1u);
        EXPECT_TRUE(contains(capture.take(), "Native rigid body was created for node Rigid Body"));
    }
    kelvane_core::testing::StdoutCapture capture;
    const node::NodeHandle never_synced =
        graph.add_node(node::Node(RigidBody(base::BaseBuilder().with_name("Fresh").build_base())));
    graph.remove_node(never_synced);
    graph.remove_node(made.body);
    const std::string log = capture.take();
    EXPECT_TRUE(contains(log, "Native rigid body was removed for node: Fresh")) << log;
    EXPECT_TRUE(contains(log, "Native rigid body was removed for node: Rigid Body")) << log;
    EXPECT_EQ(graph.physics2d.bodies().len(), 0u);
}

TEST(Collider2D, GroupsCombineRulesAndSensorsDecideContacts) {
    const InteractionGroups everything;
    const InteractionGroups first_only{BitMask(0b01), BitMask(0b11)};
    const InteractionGroups second_only_filter{BitMask(0b10), BitMask(0b10)};
    struct Case {
        const char* what;
        std::function<void(Collider&)> floor;
        std::function<void(Collider&)> ball;
        bool lands;          // false: falls through the floor
        float bounce_above;  // highest point after the first landing exceeds this (or NaN: none)
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"both filters meet", [&](Collider& c) { c.collision_groups = everything; },
         [&](Collider& c) { c.collision_groups = first_only; }, true, none},
        // The ball's memberships meet the floor's filter, but not the other
        // way round: the test is two-sided.
        {"one-sided groups", [&](Collider& c) { c.collision_groups = second_only_filter; },
         [&](Collider& c) {
             c.collision_groups = InteractionGroups{BitMask(0b10), BitMask(0b01)};
         },
         false, none},
        {"solver groups apart",
         [&](Collider& c) {
             c.solver_groups = InteractionGroups{BitMask(0b01), BitMask(0b01)};
         },
         [&](Collider& c) {
             c.solver_groups = InteractionGroups{BitMask(0b10), BitMask(0b10)};
         },
         false, none},
        {"a sensor ball", [](Collider&) {}, [](Collider& c) { c.is_sensor = true; }, false, none},
        {"restitution under Max", [](Collider& c) { c.restitution = 0.0f; },
         [](Collider& c) {
             c.restitution = 1.0f;
             c.restitution_combine_rule = CoefficientCombineRule::Max;
         },
         true, 2.0f},
        {"restitution under Min", [](Collider& c) { c.restitution = 0.0f; },
         [](Collider& c) {
             c.restitution = 1.0f;
             c.restitution_combine_rule = CoefficientCombineRule::Min;
         },
         true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_ground(graph, c.floor);
        const Made ball = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f, 3.0f),
                                   collider::BallShape{0.25f}, c.ball);
        float landed_at = -1.0f;
        float highest_after = -1e9f;
        for (int frame = 0; frame < 180; ++frame) {
            run(graph, dt);
            const float y = position_of(graph, ball.body).y;
            if (landed_at < 0.0f && native_of(graph, ball.body).lin_vel().y > 0.0f) landed_at = y;
            if (landed_at >= 0.0f) highest_after = std::max(highest_after, y);
        }
        const float y = position_of(graph, ball.body).y;
        if (!c.lands) {
            EXPECT_LT(y, 0.0f);
            continue;
        }
        EXPECT_GT(y, 0.5f);
        if (std::isnan(c.bounce_above)) {
            EXPECT_NEAR(y, 0.75f, 0.02f);
            EXPECT_LT(highest_after, 0.8f);
        } else {
            EXPECT_GT(highest_after, c.bounce_above);
        }
    }
}

TEST(Collider2D, FollowsPropertyChangesOnALiveBody) {
    Graph graph;
    const Made made = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f), collider::CuboidShape{});
    graph.physics2d.gravity = glm::vec2(0.0f);
    run(graph, dt);
    // A unit box of density 1 and the body's own 1 kg.
    EXPECT_NEAR(native_of(graph, made.body).mass(), 2.0f, 1e-4f);
    auto& collider = *graph[made.collider].cast_mut<Collider>();
    collider.density.set_value_and_mark(3.0f);
    run(graph, dt);
    EXPECT_NEAR(native_of(graph, made.body).mass(), 4.0f, 1e-4f);
    EXPECT_FALSE(graph[made.collider].cast<Collider>()->density.need_sync());

    // A shape that stops converting takes the native collider away; one that
    // converts again brings it back.
    graph[made.collider].cast_mut<Collider>()->shape.set_value_and_mark(collider::TrimeshShape{});
    run(graph, dt);
    EXPECT_EQ(graph[made.collider].cast<Collider>()->native, np::ColliderHandle::invalid());
    EXPECT_EQ(graph.physics2d.colliders().len(), 0u);
    graph[made.collider].cast_mut<Collider>()->shape.set_value_and_mark(collider::BallShape{});
    run(graph, dt);
    EXPECT_EQ(graph.physics2d.colliders().len(), 1u);

    // Moving the collider on its body moves its native place.
    graph[made.collider].base_mut().local_transform_mut().set_local_position(glm::vec3(2.0f, 1.0f, 7.0f));
    run(graph, dt);
    const auto desc = graph.physics2d.colliders().desc(graph[made.collider].cast<Collider>()->native);
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->translation, glm::vec2(2.0f, 1.0f));
}

TEST(Physics2DNodes, ValidateExplainsBadSetups) {
    struct Case {
        const char* what;
        std::vector<collider::ColliderShape> children;
        bool under_pivot;  // the collider hangs under a pivot, not a body
        std::string body_text;
        std::string collider_text;
    };
    const std::string dynamic_text =
        "The 2D rigid body is marked as dynamic, but uses the collider that cannot be dynamic. Consider "
        "making "
        "the rigid body static.";
    const std::string parent_text =
        "2D Collider must be a direct child of a 2D Rigid Body node, otherwise it will not have any effect!";
    const Case cases[] = {
        {"no collider",
         {},
         false,
         "The 2D rigid body must have at least one 2D collider as a direct child node to work correctly!",
         ""},
        {"a ball first", {collider::BallShape{}, collider::TrimeshShape{}}, false, "", ""},
        {"a trimesh first", {collider::TrimeshShape{}, collider::BallShape{}}, false, dynamic_text, ""},
        {"a tile map of the none handle",
         {collider::TileMapShape{}},
         false,
         "",
         "Tile map shape data handle 0:0 is invalid!"},
        {"a trimesh of two dead sources",
         {collider::TrimeshShape{{{node::NodeHandle{3, 1}}, {node::NodeHandle{5, 2}}}}},
         false,
         dynamic_text,
         "Trimesh shape data handle 3:1 is invalid!Trimesh shape data handle 5:2 is invalid!"},
        {"a collider under a pivot",
         {collider::HeightfieldShape{}},
         true,
         "",
         parent_text + "Heightfield shape data handle 0:0 is invalid!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        Graph& graph = scene.graph;
        const node::NodeHandle body =
            graph.add_node(node::Node(RigidBody(base::BaseBuilder().with_name("Body").build_base())));
        const node::NodeHandle holder =
            c.under_pivot ? graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().build_base()))) : body;
        node::NodeHandle first;
        for (const auto& shape : c.children) {
            Collider collider(base::BaseBuilder().build_base());
            collider.shape = shape;
            const node::NodeHandle handle = graph.add_node(node::Node(std::move(collider)));
            graph.link_nodes(handle, holder);
            if (first == node::NodeHandle{}) first = handle;
        }
        const auto body_result = graph[body]->validate(scene);
        if (c.body_text.empty() && !c.under_pivot) {
            EXPECT_TRUE(body_result.has_value()) << body_result.error();
        } else if (!c.under_pivot) {
            ASSERT_FALSE(body_result.has_value());
            EXPECT_EQ(body_result.error(), c.body_text);
        }
        if (first == node::NodeHandle{}) continue;
        const auto collider_result = graph[first]->validate(scene);
        if (c.collider_text.empty()) {
            EXPECT_TRUE(collider_result.has_value()) << collider_result.error();
        } else {
            ASSERT_FALSE(collider_result.has_value());
            EXPECT_EQ(collider_result.error(), c.collider_text);
        }
    }
}

TEST(ColliderShape2D, SavedFormRoundTripsAndRefusesUnknownIds) {
    collider::ColliderShape written =
        collider::CapsuleShape{glm::vec2(1.0f, 2.0f), glm::vec2(3.0f, 4.0f), 0.75f};
    collider::ColliderShape tile_map =
        collider::TileMapShape{{node::NodeHandle{4, 2}}, kelvane_core::sstorage::ImmutableString("Walls")};
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(written, "Shape", writer).has_value());
    ASSERT_TRUE(kv::visit(tile_map, "TileMap", writer).has_value());
    {
        auto region = writer.enter_region("Bad");
        std::uint32_t id = 8;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    collider::ColliderShape read = collider::BallShape{};
    ASSERT_TRUE(kv::visit(read, "Shape", *reader).has_value());
    EXPECT_EQ(read, written);
    collider::ColliderShape read_tile_map;
    ASSERT_TRUE(kv::visit(read_tile_map, "TileMap", *reader).has_value());
    EXPECT_EQ(read_tile_map, tile_map);
    collider::ColliderShape refused = collider::SegmentShape{};
    const auto result = kv::visit(refused, "Bad", *reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `ColliderShape`: `8`"));
}

TEST(ColliderShape2D, ShapesTheEngineCannotTakeConvertToNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        collider::ColliderShape shape;
        bool converts;
    } cases[] = {
        {"ball", collider::BallShape{0.5f}, true},
        {"zero ball", collider::BallShape{0.0f}, false},
        {"cuboid", collider::CuboidShape{glm::vec2(1.0f)}, true},
        {"zero cuboid", collider::CuboidShape{glm::vec2(0.0f)}, false},
        {"NaN cuboid", collider::CuboidShape{glm::vec2(nan)}, false},
        {"capsule", collider::CapsuleShape{}, true},
        {"segment", collider::SegmentShape{}, true},
        {"segment of no length", collider::SegmentShape{glm::vec2(1.0f), glm::vec2(1.0f)}, false},
        {"triangle", collider::TriangleShape{}, true},
        {"collinear triangle",
         collider::TriangleShape{glm::vec2(0.0f), glm::vec2(1.0f, 1.0f), glm::vec2(2.0f, 2.0f)}, false},
        {"trimesh", collider::TrimeshShape{}, false},
        {"heightfield", collider::HeightfieldShape{}, false},
        {"tile map", collider::TileMapShape{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collider::collider_shape_into_native_shape(c.shape).has_value(), c.converts) << c.what;
}

TEST(RigidBody2D, BadLoadedValuesStayOnTheNodeAndOthersStayFinite) {
    kelvane_core::testing::StdoutCapture capture;
    Graph graph;
    add_ground(graph);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Made poisoned =
        add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f, 2.0f), collider::BallShape{});
    body_of(graph, poisoned.body).lin_vel = glm::vec2(nan, 0.0f);
    body_of(graph, poisoned.body).mass = -1.0f;
    const Made flat = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.2f, 4.0f),
                               collider::CuboidShape{glm::vec2(0.0f)});
    const Made other = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f, 5.0f), collider::BallShape{});
    run(graph, 3.0f);
    const std::string log = capture.take();
    for (const Made& m : {poisoned, other}) {
        const glm::vec2 p = native_of(graph, m.body).translation();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    EXPECT_TRUE(std::isnan(body_of(graph, poisoned.body).lin_vel.get().x) ||
                std::isfinite(native_of(graph, poisoned.body).lin_vel().x));
    // The ball and the default 1 kg in place of the refused mass.
    EXPECT_NEAR(native_of(graph, poisoned.body).mass(), 3.14159f * 0.25f + 1.0f, 1e-3f);
    EXPECT_EQ(graph[flat.collider].cast<Collider>()->native, np::ColliderHandle::invalid());
    EXPECT_TRUE(contains(log, "[WARNING]: Rigid body Rigid Body: lin_vel is not applied")) << log;
    EXPECT_TRUE(contains(log, "[WARNING]: Rigid body Rigid Body: mass is not applied")) << log;
    // Once per change, not once per frame.
    EXPECT_EQ(log.find("lin_vel is not applied"), log.rfind("lin_vel is not applied")) << log;
}

TEST(Physics2DNodes, CopiesCreateTheirOwnNativeObjects) {
    Graph graph;
    const Made made = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f), collider::BallShape{});
    run(graph, dt);
    body_of(graph, made.body).add_force(glm::vec2(1.0f));
    const RigidBody copy = body_of(graph, made.body);
    EXPECT_EQ(copy.native_body, np::RigidBodyHandle::invalid());
    EXPECT_EQ(copy.pending_actions.size(), 0u);
    EXPECT_EQ(body_of(graph, made.body).pending_actions.size(), 1u);
    const Collider collider_copy = *graph[made.collider].cast<Collider>();
    EXPECT_EQ(collider_copy.native, np::ColliderHandle::invalid());
}

}  // namespace
}  // namespace kelvane_impl::scene::dim2
