// Rigid body and collider nodes on a real graph: native objects come and go
// with the nodes, bodies fall, land and sleep, and the shapes convert only
// when the engine can take them.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

namespace kelvane_impl::scene {
namespace {

using collider::Collider;
using graph::Graph;
using graph::physics::RigidBodyType;
using rigidbody::RigidBody;
namespace np = graph::physics;

node::NodeHandle add_body(Graph& graph, RigidBodyType type, glm::vec3 position,
                          collider::ColliderShape shape) {
    RigidBody body(base::BaseBuilder().with_name("Rigid Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle body_handle = graph.add_node(node::Node(std::move(body)));
    Collider collider(base::BaseBuilder().with_name("Collider").build_base());
    collider.shape = std::move(shape);
    const node::NodeHandle collider_handle = graph.add_node(node::Node(std::move(collider)));
    graph.link_nodes(collider_handle, body_handle);
    return body_handle;
}

// The nodes' creation and removal lines are information lines, which the
// engine log writes only while they are switched on; each test that reads
// them switches them on and leaves the switch as it found it.
struct InformationLines {
    InformationLines() : was(kelvane_core::log::Log::is_enabled(kelvane_core::log::MessageKind::Information)) {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, true);
    }
    ~InformationLines() { kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, was); }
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

}  // namespace
}  // namespace kelvane_impl::scene
