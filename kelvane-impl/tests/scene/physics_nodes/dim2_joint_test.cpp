// 2D joints on Box2D: frames, saved kinds, native joints following the node
// on a real graph, and what the linked bodies then do.

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/joint/frames.hpp"
#include "kelvane-impl/scene/dim2/joint/joint.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/tests/scene/physics_nodes/support.hpp"

namespace kelvane_impl::scene::dim2::joint_tests {
namespace {

using physics_testing::contains;
using physics_testing::InformationLines;

using graph::Graph;
using graph::physics::RigidBodyType;
using joint::Joint;
using rigidbody::RigidBody;
namespace kv = kelvane_core::visitor;
namespace np = dim2::physics;

constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt = 1.0f / 60.0f;

base::Base placed(glm::vec2 position, float angle) {
    base::Base base;
    base.global_transform = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(position, 0.0f)), angle,
                                        glm::vec3(0.0f, 0.0f, 1.0f));
    return base;
}

TEST(Joint2DFrames, TheJointsPoseInEachBody) {
    struct Case {
        const char* what;
        base::Base joint, body1, body2;
        np::Frame frame1, frame2;
    };
    const Case cases[] = {
        {"between two bodies",
         placed({2.0f, 0.0f}, 0.0f),
         placed({0.0f, 0.0f}, 0.0f),
         placed({4.0f, 0.0f}, 0.0f),
         {{2.0f, 0.0f}, {1.0f, 0.0f}},
         {{-2.0f, 0.0f}, {1.0f, 0.0f}}},
        {"first body turned +90°",
         placed({1.0f, 0.0f}, 0.0f),
         placed({0.0f, 0.0f}, pi / 2.0f),
         placed({1.0f, 0.0f}, 0.0f),
         {{0.0f, -1.0f}, {0.0f, -1.0f}},
         {{0.0f, 0.0f}, {1.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [frame1, frame2] = joint::calculate_local_frames(c.joint, c.body1, c.body2);
        for (const auto& [got, expected] : {std::pair(frame1, c.frame1), std::pair(frame2, c.frame2)}) {
            EXPECT_NEAR(got.position.x, expected.position.x, 1e-6f);
            EXPECT_NEAR(got.position.y, expected.position.y, 1e-6f);
            EXPECT_NEAR(got.rotation.x, expected.rotation.x, 1e-6f);
            EXPECT_NEAR(got.rotation.y, expected.rotation.y, 1e-6f);
        }
    }
}

TEST(Joint2DParams, KindsLockLimitAndDriveTheirAxes) {
    struct Case {
        const char* what;
        joint::JointParams params;
        std::uint8_t locked;
        std::uint8_t limited;
        bool takes_motor;
        std::uint8_t motor_axes;
    };
    const Case cases[] = {
        {"ball", joint::BallJoint{true, {0.0f, 1.0f}}, 3, 4, true, 4},
        {"prismatic", joint::PrismaticJoint{true, {-1.0f, 2.0f}}, 6, 1, true, 1},
        {"prismatic without limits", joint::PrismaticJoint{}, 6, 0, true, 1},
        {"fixed", joint::FixedJoint{}, 7, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        np::ImpulseJointDesc desc = joint::convert_joint_params(c.params, {}, {});
        EXPECT_EQ(desc.locked_axes, c.locked);
        EXPECT_EQ(desc.limit_axes, c.limited);
        EXPECT_EQ(joint::apply_motor_params(desc, c.params, {1.0f, 0.0f, 0.0f, 2.0f, 3.0f}), c.takes_motor);
        EXPECT_EQ(desc.motor_axes, c.motor_axes);
    }
}

TEST(Joint2DParams, SavedKindsRoundTripAndUnknownIdsAreRefused) {
    const joint::JointParams written[] = {joint::BallJoint{true, {-0.5f, 0.5f}}, joint::FixedJoint{},
                                          joint::PrismaticJoint{true, {1.0f, 2.0f}}};
    kv::Visitor writer;
    for (std::size_t i = 0; i < std::size(written); ++i) {
        joint::JointParams copy = written[i];
        ASSERT_TRUE(kv::visit(copy, "P" + std::to_string(i), writer).has_value());
    }
    {
        auto region = writer.enter_region("Bad");
        std::uint32_t id = 3;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    const std::string text = writer.save_ascii_to_string().value_or("");
    EXPECT_TRUE(contains(text, "P1[Id<u32:1>]{}")) << text;
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    for (std::size_t i = 0; i < std::size(written); ++i) {
        joint::JointParams read = joint::PrismaticJoint{true, {5.0f, 6.0f}};
        ASSERT_TRUE(kv::visit(read, "P" + std::to_string(i), *reader).has_value());
        EXPECT_EQ(read, written[i]) << i;
    }
    joint::JointParams refused;
    const auto result = kv::visit(refused, "Bad", *reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `JointParams`: `3`"));
}

// ---- on a graph ----

node::NodeHandle add_body(Graph& graph, RigidBodyType type, glm::vec2 position) {
    RigidBody body(base::BaseBuilder().with_name("Rigid Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(glm::vec3(position, 0.0f));
    const node::NodeHandle handle = graph.add_node(node::Node(std::move(body)));
    collider::Collider ball(base::BaseBuilder().with_name("Collider").build_base());
    ball.shape = collider::ColliderShape(collider::BallShape{0.25f});
    graph.link_nodes(graph.add_node(node::Node(std::move(ball))), handle);
    return handle;
}

node::NodeHandle add_joint(Graph& graph, joint::JointParams params, node::NodeHandle body1,
                           node::NodeHandle body2, glm::vec2 position = glm::vec2(0.0f), float angle = 0.0f) {
    Joint joint = joint::JointBuilder(base::BaseBuilder().with_name("Ball Joint"))
                      .with_params(std::move(params))
                      .with_body1(body1)
                      .with_body2(body2)
                      .build_joint();
    joint.base.local_transform_mut().set_local_position(glm::vec3(position, 0.0f));
    joint.base.local_transform_mut().set_local_rotation(glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f)));
    return graph.add_node(node::Node(std::move(joint)));
}

void run(Graph& graph, int frames) {
    for (int i = 0; i < frames; ++i) graph.update(glm::vec2(0.0f), dt, graph::GraphUpdateSwitches{});
}

Joint& joint_of(Graph& graph, node::NodeHandle handle) {
    return *graph[handle].cast_mut<Joint>();
}
RigidBody& body_of(Graph& graph, node::NodeHandle handle) {
    return *graph[handle].cast_mut<RigidBody>();
}
std::optional<np::ImpulseJointDesc> native_desc(Graph& graph, node::NodeHandle joint) {
    return graph.physics2d.impulse_joints().desc(joint_of(graph, joint).native);
}
glm::vec2 position_of(Graph& graph, node::NodeHandle body) {
    return glm::vec2(body_of(graph, body).base.local_transform().local_position().get());
}

TEST(Joint2DNode, LifecycleFromUnboundToRemoved) {
    Scene scene;
    Graph& graph = scene.graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec2(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec2(1.0f, 0.0f));
    const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, node::NodeHandle());
    run(graph, 2);
    EXPECT_EQ(graph.physics2d.impulse_joints().len(), 0u);
    const auto missing = graph[j]->validate(scene);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              "2D Joint has invalid or unassigned handle to a second body, the joint will not operate!");
    {
        InformationLines information;
        kelvane_core::testing::StdoutCapture capture;
        joint_of(graph, j).body2.set_value_and_mark(b);
        run(graph, 1);
        EXPECT_TRUE(contains(capture.take(), "Native joint was created for node Ball Joint"));
    }
    const np::ImpulseJointDesc bound = *native_desc(graph, j);
    EXPECT_NEAR(bound.frame2.position.x, -1.0f, 1e-6f);

    // Disabled and enabled: a new native joint with the same frames.
    graph[j].base_mut().set_enabled(false);
    run(graph, 1);
    EXPECT_EQ(graph.physics2d.impulse_joints().len(), 0u);
    graph[j].base_mut().set_enabled(true);
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->frame1, bound.frame1);
    EXPECT_EQ(native_desc(graph, j)->frame2, bound.frame2);

    // Moved by less than the threshold it keeps its frames, by more it rebinds.
    const joint::JointLocalFrames frames = *joint_of(graph, j).local_frames;
    joint_of(graph, j).base.local_transform_mut().set_local_position(glm::vec3(0.0005f, 0.0f, 0.0f));
    run(graph, 1);
    EXPECT_EQ(*joint_of(graph, j).local_frames, frames);
    joint_of(graph, j).base.local_transform_mut().set_local_position(glm::vec3(0.01f, 0.0f, 0.0f));
    run(graph, 1);
    EXPECT_NEAR(joint_of(graph, j).local_frames->body1.position.x, 0.01f, 1e-6f);
    EXPECT_NEAR(native_desc(graph, j)->frame1.position.x, 0.01f, 1e-6f);

    // The saved frames, and a clone with its own native joint.
    kv::Visitor writer;
    ASSERT_TRUE(joint_of(graph, j).visit("Joint", writer).has_value());
    EXPECT_TRUE(contains(writer.save_ascii_to_string().value_or(""), "LocalFrames[IsSome<u8:1>]"));
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    Joint loaded;
    ASSERT_TRUE(loaded.visit("Joint", *reader).has_value());
    EXPECT_EQ(loaded.local_frames, joint_of(graph, j).local_frames);
    const node::NodeHandle clone = graph.add_node(node::Node(Joint(joint_of(graph, j))));
    run(graph, 1);
    EXPECT_EQ(graph.physics2d.impulse_joints().len(), 2u);
    EXPECT_NE(joint_of(graph, clone).native, joint_of(graph, j).native);

    InformationLines information;
    kelvane_core::testing::StdoutCapture capture;
    graph.remove_node(clone);
    const node::NodeHandle never_bound =
        add_joint(graph, joint::FixedJoint{}, node::NodeHandle(), node::NodeHandle());
    graph.remove_node(never_bound);
    const std::string log = capture.take();
    EXPECT_EQ(graph.physics2d.impulse_joints().len(), 1u);
    const std::string removed = "Native joint 2D was removed for node: Ball Joint";
    EXPECT_TRUE(contains(log, removed)) << log;
    EXPECT_NE(log.find(removed), log.rfind(removed)) << log;
}

TEST(Joint2DNode, KindMotorAndContactChangesInOrder) {
    Graph graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec2(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec2(1.0f, 0.0f));
    const node::NodeHandle same = add_joint(graph, joint::BallJoint{}, b, b);
    const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, b);
    run(graph, 2);
    EXPECT_FALSE(native_desc(graph, same).has_value()) << "a body with itself makes no joint";
    joint_of(graph, j).motor_params.set_value_and_mark({1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    joint_of(graph, j).contacts_enabled.set_value_and_mark(false);
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 4);
    EXPECT_FALSE(native_desc(graph, j)->contacts_enabled);
    joint_of(graph, j).params.set_value_and_mark(joint::PrismaticJoint{});
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 0);
    EXPECT_TRUE(native_desc(graph, j)->contacts_enabled);
    EXPECT_EQ(native_desc(graph, j)->locked_axes, 6);
    joint_of(graph, j).params.set_value_and_mark(joint::BallJoint{});
    joint_of(graph, j).motor_params.set_value_and_mark({1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    joint_of(graph, j).contacts_enabled.set_value_and_mark(false);
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 4);
    EXPECT_FALSE(native_desc(graph, j)->contacts_enabled);

    joint_of(graph, j).params.set_value_and_mark(joint::FixedJoint{});
    run(graph, 1);
    kelvane_core::testing::StdoutCapture capture;
    for (int change = 0; change < 2; ++change) {
        joint_of(graph, j).motor_params.set_value_and_mark({1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
        run(graph, 2);
    }
    const std::string log = capture.take();
    const std::string warning =
        "[WARNING]: Try to modify motor parameters for unsupported joint type, this operation will be "
        "ignored.\n";
    EXPECT_EQ(log, warning + warning);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 0);
}

TEST(Joint2DBehaviour, PendulumKeepsItsLengthAndSlideMovesAlongX) {
    Graph graph;
    const node::NodeHandle anchor = add_body(graph, RigidBodyType::Static, glm::vec2(0.0f));
    const node::NodeHandle bob = add_body(graph, RigidBodyType::Dynamic, glm::vec2(1.0f, 0.0f));
    add_joint(graph, joint::BallJoint{}, anchor, bob);
    // A slide whose X points down the slope.
    const node::NodeHandle rail = add_body(graph, RigidBodyType::Static, glm::vec2(20.0f, 0.0f));
    const node::NodeHandle slider = add_body(graph, RigidBodyType::Dynamic, glm::vec2(21.0f, 0.0f));
    add_joint(graph, joint::PrismaticJoint{}, rail, slider, glm::vec2(20.0f, 0.0f), -pi / 6.0f);
    const glm::vec2 axis(std::cos(pi / 6.0f), -std::sin(pi / 6.0f));
    float stretch = 0.0f;
    float off_axis = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        run(graph, 1);
        stretch = std::max(stretch, std::abs(glm::length(position_of(graph, bob)) - 1.0f));
        const glm::vec2 moved = position_of(graph, slider) - glm::vec2(21.0f, 0.0f);
        off_axis = std::max(off_axis, std::abs(moved.x * axis.y - moved.y * axis.x));
    }
    EXPECT_LT(stretch, 0.01f);
    EXPECT_LT(position_of(graph, bob).y, -0.1f) << "it swung";
    EXPECT_LT(off_axis, 1e-3f);
    EXPECT_GT(glm::dot(position_of(graph, slider) - glm::vec2(21.0f, 0.0f), axis), 1.0f) << "it slid";
}

// A hinge limited to 0..π/4 holding a level 1 m arm that gravity pushes past
// its lower limit. Box2D solves joints in the world's passes alone; a scene
// that needs a stiff limit raises them.
TEST(Joint2DBehaviour, HingeLimitHoldsWithinADegreeGivenTheSolverPasses) {
    Graph graph;
    auto parameters = graph.physics2d.integration_parameters.get();
    parameters.num_solver_iterations = 64;
    graph.physics2d.integration_parameters.set_value_and_mark(parameters);
    const node::NodeHandle hinge_base = add_body(graph, RigidBodyType::Static, glm::vec2(0.0f));
    const node::NodeHandle arm = add_body(graph, RigidBodyType::Dynamic, glm::vec2(1.0f, 0.0f));
    add_joint(graph, joint::BallJoint{true, {0.0f, pi / 4.0f}}, hinge_base, arm);
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        run(graph, 1);
        const glm::vec2 at = position_of(graph, arm);
        const float angle = std::atan2(at.y, at.x);
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
    }
    const float degree = pi / 180.0f;
    EXPECT_GT(lowest, -degree);
    EXPECT_LT(highest, pi / 4.0f + degree);
}

TEST(Joint2DBehaviour, MotorTurnsItsFreeBodyWithinItsForce) {
    struct Case {
        const char* what;
        joint::JointMotorParams motor;
        float speed;  // rad/s after 2 s
    };
    const Case cases[] = {
        {"no force", {1.0f, 0.0f, 0.0f, 10.0f, 0.0f}, 0.0f},
        {"velocity by damping", {1.0f, 0.0f, 0.0f, 10.0f, 100.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        graph.physics2d.gravity.set_value_and_mark(glm::vec2(0.0f));
        const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec2(0.0f));
        const node::NodeHandle wheel = add_body(graph, RigidBodyType::Dynamic, glm::vec2(0.0f, 2.0f));
        const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, wheel, glm::vec2(0.0f, 2.0f));
        run(graph, 1);
        joint_of(graph, j).motor_params.set_value_and_mark(c.motor);
        run(graph, 120);
        EXPECT_NEAR(body_of(graph, wheel).ang_vel.get(), c.speed, 0.05f * std::max(c.speed, 0.01f));
    }
}

}  // namespace
}  // namespace kelvane_impl::scene::dim2::joint_tests
