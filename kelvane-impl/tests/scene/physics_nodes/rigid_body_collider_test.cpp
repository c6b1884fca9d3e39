// Rigid body and collider nodes on a real graph: native objects come and go
// with the nodes, bodies fall, land and sleep, and the shapes convert only
// when the engine can take them.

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
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene {
namespace {

using collider::Collider;
using graph::Graph;
using graph::physics::RigidBodyType;
using rigidbody::RigidBody;
namespace np = graph::physics;

struct Made {
    node::NodeHandle body;
    node::NodeHandle collider;
};

Made add_tuned_body(Graph& graph, RigidBodyType type, glm::vec3 position, collider::ColliderShape shape,
                    const std::function<void(Collider&)>& tune) {
    RigidBody body(base::BaseBuilder().with_name("Rigid Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle body_handle = graph.add_node(node::Node(std::move(body)));
    Collider collider(base::BaseBuilder().with_name("Collider").build_base());
    collider.shape = std::move(shape);
    if (tune) tune(collider);
    const node::NodeHandle collider_handle = graph.add_node(node::Node(std::move(collider)));
    graph.link_nodes(collider_handle, body_handle);
    return {body_handle, collider_handle};
}

node::NodeHandle add_body(Graph& graph, RigidBodyType type, glm::vec3 position,
                          collider::ColliderShape shape) {
    return add_tuned_body(graph, type, position, std::move(shape), {}).body;
}

RigidBody& body_of(Graph& graph, node::NodeHandle handle) {
    return *graph[handle].cast_mut<RigidBody>();
}
np::RigidBodyView native_of(Graph& graph, node::NodeHandle handle) {
    auto view = graph.physics.bodies().modify(body_of(graph, handle).native);
    EXPECT_TRUE(view.has_value());
    return *view;
}
glm::vec3 position_of(Graph& graph, node::NodeHandle handle) {
    return body_of(graph, handle).base.local_transform().local_position().get();
}

// The nodes' creation and removal lines are information lines, which the
// engine log writes only while they are switched on; each test that reads
// them switches them on and leaves the switch as it found it.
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
    constexpr float dt = 1.0f / 60.0f;
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) graph.update(glm::vec2(0.0f), dt, graph::GraphUpdateSwitches{});
}

TEST(RigidBodyNode, UnitBoxDroppedOntoStaticCuboidRestsAndSleeps) {
    InformationLines information;
    kelvane_core::testing::StdoutCapture capture;
    Graph graph;
    add_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
             collider::CuboidShape{glm::vec3(5.0f, 0.5f, 5.0f)});
    const node::NodeHandle box =
        add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 3.0f, 0.0f), collider::CuboidShape{});
    run(graph, 5.0f);
    const auto& body = *graph[box].cast<RigidBody>();
    // Ground top at 0.5, box half height 0.5.
    EXPECT_NEAR(body.base.local_transform().local_position().get().y, 1.0f, 0.01f);
    EXPECT_NEAR(body.base.local_transform().local_position().get().x, 0.0f, 0.01f);
    EXPECT_TRUE(body.sleeping);
    EXPECT_EQ(graph.physics.bodies().len(), 2u);
    EXPECT_EQ(graph.physics.colliders().len(), 2u);
    const std::string log = capture.take();
    EXPECT_NE(log.find("Native rigid body was created for node Rigid Body"), std::string::npos) << log;
    EXPECT_NE(log.find("Native collider was created for node Collider"), std::string::npos) << log;
}

TEST(RigidBodyNode, StaticBodyKeepsZeroVelocityAndClearsTheFlag) {
    Graph graph;
    const node::NodeHandle handle =
        add_body(graph, RigidBodyType::Static, glm::vec3(0.0f), collider::CuboidShape{});
    run(graph, 1.0f / 60.0f);
    auto& body = *graph[handle].cast_mut<RigidBody>();
    body.lin_vel.set_value_and_mark(glm::vec3(1.0f, 2.0f, 3.0f));
    run(graph, 1.0f / 60.0f);
    EXPECT_FALSE(graph[handle].cast<RigidBody>()->lin_vel.need_sync());
    EXPECT_EQ(graph.physics.bodies().get(graph[handle].cast<RigidBody>()->native)->lin_vel(),
              glm::vec3(0.0f));
}

TEST(RigidBodyNode, DisablingRemovesSilentlyAndRemovalLogsEvenWithoutBody) {
    Graph graph;
    const node::NodeHandle handle =
        add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f), collider::BallShape{});
    run(graph, 1.0f / 60.0f);
    ASSERT_EQ(graph.physics.bodies().len(), 1u);
    {
        InformationLines information;
        kelvane_core::testing::StdoutCapture capture;
        graph[handle].base_mut().set_enabled(false);
        run(graph, 1.0f / 60.0f);
        EXPECT_EQ(graph.physics.bodies().len(), 0u);
        EXPECT_EQ(graph.physics.colliders().len(), 0u);
        EXPECT_EQ(capture.take(), "");
    }
    InformationLines information;
    kelvane_core::testing::StdoutCapture capture;
    graph.remove_node(handle);
    EXPECT_NE(capture.take().find("Native rigid body was removed for node: Rigid Body"), std::string::npos);
}

TEST(ColliderShapeConversion, SizesTheEngineCannotTakeConvertToNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        collider::ColliderShape shape;
        bool converts;
    };
    const Case cases[] = {
        {"ball", collider::BallShape{0.5f}, true},
        {"zero ball", collider::BallShape{0.0f}, false},
        {"cylinder", collider::CylinderShape{0.5f, 0.2f}, true},
        {"cylinder of half height -0", collider::CylinderShape{-0.0f, 0.5f}, false},
        {"cone", collider::ConeShape{1.0f, 0.5f}, true},
        {"cuboid", collider::CuboidShape{glm::vec3(1.0f)}, true},
        {"flat cuboid", collider::CuboidShape{glm::vec3(1.0f, 0.0f, 1.0f)}, false},
        {"NaN cuboid", collider::CuboidShape{glm::vec3(nan)}, false},
        {"capsule", collider::CapsuleShape{glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 0.25f}, true},
        {"trimesh without sources", collider::TrimeshShape{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collider::collider_shape_into_native_shape(c.shape).has_value(), c.converts) << c.what;
    }
}

TEST(ColliderShapeSavedForm, RoundTripsAndRefusesUnknownIds) {
    namespace kv = kelvane_core::visitor;
    collider::ColliderShape written =
        collider::CapsuleShape{glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(4.0f, 5.0f, 6.0f), 0.75f};
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(written, "Shape", writer).has_value());
    {
        // One past the last kind (the polyhedron is 9).
        auto region = writer.enter_region("Bad");
        std::uint32_t id = 10;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    collider::ColliderShape read = collider::BallShape{};
    ASSERT_TRUE(kv::visit(read, "Shape", *reader).has_value());
    EXPECT_EQ(read, written);
    collider::ColliderShape refused = collider::SegmentShape{};
    const auto result = kv::visit(refused, "Bad", *reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `ColliderShape`: `10`"));
}

TEST(ColliderNode, CapsuleCylinderAndConeBodiesLandOnTheGround) {
    Graph graph;
    add_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
             collider::CuboidShape{glm::vec3(20.0f, 0.5f, 20.0f)});
    struct Case {
        const char* what;
        collider::ColliderShape shape;
        float rest_height;  // of the body's origin
        float x;
        float tolerance;
    };
    const Case cases[] = {
        {"cylinder", collider::CylinderShape{0.5f, 0.5f}, 1.0f, -6.0f, 0.02f},
        // Bullet wraps a cone in its collision margin (0.04) instead of
        // inside it: the cone stands that much higher.
        {"cone", collider::ConeShape{0.5f, 0.5f}, 1.04f, 0.0f, 0.02f},
        {"lying capsule",
         collider::CapsuleShape{glm::vec3(-0.5f, 0.0f, 0.0f), glm::vec3(0.5f, 0.0f, 0.0f), 0.25f}, 0.75f,
         6.0f, 0.02f},
    };
    std::vector<node::NodeHandle> handles;
    for (const Case& c : cases) {
        handles.push_back(add_body(graph, RigidBodyType::Dynamic, glm::vec3(c.x, 2.0f, 0.0f), c.shape));
    }
    run(graph, 5.0f);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto& body = *graph[handles[i]].cast<RigidBody>();
        EXPECT_NEAR(body.base.local_transform().local_position().get().y, cases[i].rest_height,
                    cases[i].tolerance)
            << cases[i].what;
    }
}

TEST(RigidBodyNode, SyncPushesChangesAndQueuedActions) {
    constexpr float dt = 1.0f / 60.0f;
    struct Case {
        const char* what;
        RigidBodyType type;
        // Runs after the body exists and has fallen asleep on the ground.
        std::function<void(RigidBody&)> change;
        std::function<void(Graph&, node::NodeHandle)> check;
    };
    const Case cases[] = {
        {"a force does not wake a sleeper", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.add_force(glm::vec3(1000.0f, 0.0f, 0.0f)); },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_TRUE(native_of(g, h).is_sleeping());
             EXPECT_EQ(native_of(g, h).lin_vel(), glm::vec3(0.0f));
         }},
        {"a force on an awake body acts one step", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.wake_up();
             b.add_force(glm::vec3(60.0f, 0.0f, 0.0f));  // 2 kg: 30 m/s² for 1/60 s
         },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_NEAR(native_of(g, h).lin_vel().x, 0.5f, 0.01f);
             EXPECT_FALSE(body_of(g, h).reset_forces);
         }},
        {"an impulse changes velocity at once", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.wake_up();
             b.apply_impulse(glm::vec3(2.0f, 0.0f, 0.0f));
         },
         [](Graph& g, node::NodeHandle h) { EXPECT_NEAR(native_of(g, h).lin_vel().x, 1.0f, 0.01f); }},
        {"a next translation leaves a dynamic body", RigidBodyType::Dynamic,
         [](RigidBody& b) { b.set_next_translation(glm::vec3(5.0f, 1.0f, 0.0f)); },
         [](Graph& g, node::NodeHandle h) { EXPECT_NEAR(position_of(g, h).x, 0.0f, 1e-4f); }},
        {"a next translation moves a position-based kinematic body", RigidBodyType::KinematicPositionBased,
         [](RigidBody& b) { b.set_next_translation(glm::vec3(5.0f, 1.0f, 0.0f)); },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_NEAR(position_of(g, h).x, 5.0f, 1e-5f);
             EXPECT_NEAR(position_of(g, h).y, 1.0f, 1e-5f);
         }},
        {"a velocity-based kinematic body moves by its velocity", RigidBodyType::KinematicVelocityBased,
         [](RigidBody& b) { b.lin_vel.set_value_and_mark(glm::vec3(6.0f, 0.0f, 0.0f)); },
         // Two steps of 0.1 m.
         [](Graph& g, node::NodeHandle h) { EXPECT_NEAR(position_of(g, h).x, 0.2f, 0.001f); }},
        {"a translation lock holds a body against a push", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.translation_locked.set_value_and_mark(true);
             b.lin_vel.set_value_and_mark(glm::vec3(0.0f, 5.0f, 0.0f));
         },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_TRUE(native_of(g, h).translation_locked());
             EXPECT_NEAR(position_of(g, h).y, 1.0f, 0.02f);
         }},
        {"rotation locks and continuous detection reach the body", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.y_rotation_locked.set_value_and_mark(true);
             b.ccd_enabled.set_value_and_mark(true);
             b.can_sleep.set_value_and_mark(false);
         },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_EQ(native_of(g, h).rotation_locked(), glm::bvec3(false, true, false));
             EXPECT_TRUE(native_of(g, h).ccd_enabled());
             EXPECT_FALSE(native_of(g, h).can_sleep());
         }},
        {"a static body type stops the body", RigidBodyType::Dynamic,
         [](RigidBody& b) {
             b.lin_vel.set_value_and_mark(glm::vec3(3.0f, 0.0f, 0.0f));
             b.body_type.set_value_and_mark(RigidBodyType::Static);
         },
         [](Graph& g, node::NodeHandle h) {
             EXPECT_EQ(native_of(g, h).lin_vel(), glm::vec3(0.0f));
             EXPECT_EQ(native_of(g, h).mass(), 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
                 collider::CuboidShape{glm::vec3(5.0f, 0.5f, 5.0f)});
        const node::NodeHandle handle =
            add_body(graph, c.type, glm::vec3(0.0f, 1.0f, 0.0f), collider::CuboidShape{});
        run(graph, 3.0f);
        if (c.type == RigidBodyType::Dynamic) {
            ASSERT_TRUE(native_of(graph, handle).is_sleeping());
        }
        c.change(body_of(graph, handle));
        run(graph, dt);
        run(graph, dt);
        c.check(graph, handle);
    }
}

// A body at rest with nothing to push is passed over by the graph's syncs
// (its slot says so, the node is not read); every way of changing it or its
// collider must still reach the engine at the next update.
TEST(RigidBodyNode, ChangesReachASettledBodyWhateverTheRoute) {
    constexpr float dt = 1.0f / 60.0f;
    struct Case {
        const char* what;
        // A static body is never read back, so it sends no transform
        // message: nothing but the change can bring it back into the sync.
        RigidBodyType type;
        std::function<void(Graph&, const Made&)> change;
        std::function<void(Graph&, const Made&)> check;
    };
    const Case cases[] = {
        {"a damping set through the graph", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) { body_of(g, m.body).lin_damping.set_value_and_mark(0.25f); },
         [](Graph& g, const Made& m) { EXPECT_EQ(native_of(g, m.body).lin_damping(), 0.25f); }},
        {"a force queued through a shared reference", RigidBodyType::Static,
         [](Graph& g, const Made& m) {
             std::as_const(g)[m.body].cast<RigidBody>()->actions.push(
                 rigidbody::action::Force{glm::vec3(1.0f, 0.0f, 0.0f)});
         },
         // Taken by the sync: the queue is empty and the force marked for reset.
         [](Graph& g, const Made& m) {
             const RigidBody& body = *std::as_const(g)[m.body].cast<RigidBody>();
             EXPECT_EQ(body.actions.size(), 0u);
             EXPECT_TRUE(body.reset_forces);
         }},
        {"a friction set on the collider through the pool", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) {
             g.pool_mut().borrow_mut(m.collider).cast_mut<Collider>()->friction.set_value_and_mark(0.75f);
         },
         [](Graph& g, const Made& m) {
             const auto desc = g.physics.colliders().desc(g[m.collider].cast<Collider>()->native);
             ASSERT_TRUE(desc.has_value());
             EXPECT_EQ(desc->friction, 0.75f);
         }},
        {"the body disabled", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) { g[m.body].base_mut().set_enabled(false); },
         [](Graph& g, const Made&) { EXPECT_EQ(g.physics.bodies().len(), 1u); }},
        {"the collider taken off and put back", RigidBodyType::Dynamic,
         [](Graph& g, const Made& m) {
             g.isolate_node(m.collider);
             g.link_nodes(m.collider, m.body);
         },
         [](Graph& g, const Made& m) {
             EXPECT_EQ(g.physics.colliders().len(), 2u);
             EXPECT_TRUE(g.physics.colliders().desc(g[m.collider].cast<Collider>()->native).has_value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
                 collider::CuboidShape{glm::vec3(5.0f, 0.5f, 5.0f)});
        const Made made =
            add_tuned_body(graph, c.type, glm::vec3(0.0f, 1.0f, 0.0f), collider::CuboidShape{}, {});
        run(graph, 3.0f);
        // Settled: the case starts from slots that the sync passes over,
        // looked at without reaching the nodes for change.
        const Graph& seen = graph;
        ASSERT_TRUE(seen.pool().records()[made.body.index].payload.sync_settled());
        ASSERT_TRUE(seen.pool().records()[made.collider.index].payload.sync_settled());
        if (c.type == RigidBodyType::Dynamic) {
            ASSERT_TRUE(seen.physics.bodies().get(seen[made.body].cast<RigidBody>()->native)->is_sleeping());
        }
        c.change(graph, made);
        // At the very next update, as for a body that was never passed over.
        run(graph, dt);
        c.check(graph, made);
    }
}

TEST(RigidBodyNode, ParentMovesTeleportOnlyBeyondTheThreshold) {
    const struct {
        float shift;
        bool teleports;
    } cases[] = {{0.0005f, false}, {0.01f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        Graph graph;
        graph.physics.gravity = glm::vec3(0.0f);
        const node::NodeHandle parent =
            graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().build_base())));
        const node::NodeHandle body =
            add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f), collider::BallShape{});
        graph.link_nodes(body, parent);
        run(graph, 1.0f / 60.0f);
        graph[parent].base_mut().local_transform_mut().set_local_position(glm::vec3(c.shift, 0.0f, 0.0f));
        run(graph, 1.0f / 60.0f);
        const float x = native_of(graph, body).translation().x;
        if (c.teleports) {
            EXPECT_NEAR(x, c.shift, 1e-6f);
        } else {
            EXPECT_EQ(x, 0.0f);
        }
    }
}

TEST(ColliderNode, GroupsCombineRulesAndSensorsDecideContacts) {
    using graph::physics::BitMask;
    using graph::physics::CoefficientCombineRule;
    using graph::physics::InteractionGroups;
    struct Case {
        const char* what;
        std::function<void(Collider&)> floor;
        std::function<void(Collider&)> ball;
        bool lands;    // false: falls through the floor
        bool bounces;  // rises above 1.5 m after landing
    };
    const Case cases[] = {
        {"both filters meet", [](Collider&) {},
         [](Collider& c) {
             c.collision_groups = InteractionGroups{BitMask(0b01), BitMask(0b11)};
         },
         true, false},
        // The ball's memberships meet the floor's filter, but not the other
        // way round: the test is two-sided.
        {"one-sided groups",
         [](Collider& c) {
             c.collision_groups = InteractionGroups{BitMask(0b10), BitMask(0b10)};
         },
         [](Collider& c) {
             c.collision_groups = InteractionGroups{BitMask(0b10), BitMask(0b01)};
         },
         false, false},
        {"solver groups apart",
         [](Collider& c) {
             c.solver_groups = InteractionGroups{BitMask(0b01), BitMask(0b01)};
         },
         [](Collider& c) {
             c.solver_groups = InteractionGroups{BitMask(0b10), BitMask(0b10)};
         },
         false, false},
        {"a sensor ball", [](Collider&) {}, [](Collider& c) { c.is_sensor = true; }, false, false},
        {"restitution under Max", [](Collider&) {},
         [](Collider& c) {
             c.restitution = 1.0f;
             c.restitution_combine_rule = CoefficientCombineRule::Max;
         },
         true, true},
        {"restitution under Min", [](Collider&) {},
         [](Collider& c) {
             c.restitution = 1.0f;
             c.restitution_combine_rule = CoefficientCombineRule::Min;
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        add_tuned_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
                       collider::CuboidShape{glm::vec3(20.0f, 0.5f, 20.0f)}, c.floor);
        const Made ball = add_tuned_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 3.0f, 0.0f),
                                         collider::BallShape{0.25f}, c.ball);
        bool landed = false;
        float highest_after = -1e9f;
        for (int frame = 0; frame < 180; ++frame) {
            run(graph, 1.0f / 60.0f);
            const float y = position_of(graph, ball.body).y;
            if (!landed && native_of(graph, ball.body).lin_vel().y > 0.0f) landed = true;
            if (landed) highest_after = std::max(highest_after, y);
        }
        const float y = position_of(graph, ball.body).y;
        if (!c.lands) {
            EXPECT_LT(y, 0.0f);
            continue;
        }
        EXPECT_GT(y, 0.5f);
        EXPECT_EQ(highest_after > 1.5f, c.bounces) << highest_after;
    }
}

TEST(Physics3DNodes, ValidateExplainsBadSetups) {
    Scene scene;
    Graph& graph = scene.graph;
    const node::NodeHandle lonely =
        graph.add_node(node::Node(RigidBody(base::BaseBuilder().with_name("Lonely").build_base())));
    const auto lonely_result = graph[lonely]->validate(scene);
    ASSERT_FALSE(lonely_result.has_value());
    EXPECT_EQ(
        lonely_result.error(),
        "The 3D rigid body must have at least one 3D collider as a direct child node to work correctly!");

    const Made mesh_body =
        add_tuned_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f), collider::TrimeshShape{}, {});
    const auto mesh_result = graph[mesh_body.body]->validate(scene);
    ASSERT_FALSE(mesh_result.has_value());
    EXPECT_EQ(
        mesh_result.error(),
        "The 3D rigid body is marked as dynamic, but uses the collider that cannot be dynamic. Consider "
        "making the rigid body static.");
    body_of(graph, mesh_body.body).body_type = RigidBodyType::Static;
    EXPECT_TRUE(graph[mesh_body.body]->validate(scene).has_value());

    const node::NodeHandle pivot = graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().build_base())));
    Collider stray(base::BaseBuilder().build_base());
    const collider::GeometrySource dead{node::NodeHandle{30, 1}};
    stray.shape = collider::ColliderShape(collider::TrimeshShape{{dead, dead}});
    const node::NodeHandle stray_handle = graph.add_node(node::Node(std::move(stray)));
    graph.link_nodes(stray_handle, pivot);
    const auto stray_result = graph[stray_handle]->validate(scene);
    ASSERT_FALSE(stray_result.has_value());
    EXPECT_EQ(
        stray_result.error(),
        "3D Collider must be a direct child of a 3D Rigid Body node, otherwise it will not have any effect!"
        "Trimesh data source 30:1 handle is invalid!Trimesh data source 30:1 handle is invalid!");
    EXPECT_TRUE(graph[mesh_body.collider]->validate(scene).has_value());
}

TEST(RigidBodyNode, BadLoadedValuesStayOnTheNodeAndOthersStayFinite) {
    kelvane_core::testing::StdoutCapture capture;
    Graph graph;
    add_body(graph, RigidBodyType::Static, glm::vec3(0.0f),
             collider::CuboidShape{glm::vec3(5.0f, 0.5f, 5.0f)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const node::NodeHandle poisoned =
        add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 2.0f, 0.0f), collider::BallShape{});
    body_of(graph, poisoned).lin_vel = glm::vec3(nan, 0.0f, 0.0f);
    body_of(graph, poisoned).lin_damping = -1.0f;
    const node::NodeHandle other =
        add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.2f, 4.0f, 0.0f), collider::BallShape{});
    run(graph, 3.0f);
    body_of(graph, other).ang_vel.set_value_and_mark(glm::vec3(nan));
    run(graph, 1.0f / 60.0f);
    const std::string log = capture.take();
    for (node::NodeHandle h : {poisoned, other}) {
        const glm::vec3 p = native_of(graph, h).translation();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(p.y, 0.5f + 0.5f, 0.05f);
    }
    EXPECT_NE(log.find("[WARNING]: Rigid body Rigid Body: lin_vel is not applied"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARNING]: Rigid body Rigid Body: lin_damping is not applied"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[WARNING]: Rigid body Rigid Body: ang_vel is not applied"), std::string::npos) << log;
    EXPECT_EQ(log.find("lin_vel is not applied"), log.rfind("lin_vel is not applied")) << log;
}

}  // namespace
}  // namespace kelvane_impl::scene
