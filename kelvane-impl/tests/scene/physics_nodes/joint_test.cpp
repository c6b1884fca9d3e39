// 3D joints: their kinds turned into the engine's descriptions, the frames
// they bind at, their native joints following the node on a real graph, and
// what the bodies they link then do.

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/joint_frames.hpp"
#include "kelvane-impl/scene/joint/joint.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/tests/scene/physics_nodes/support.hpp"

namespace kelvane_impl::scene::joint_tests {
namespace {

using physics_testing::contains;
using physics_testing::InformationLines;

using graph::Graph;
using graph::physics::RigidBodyType;
using joint::Joint;
using rigidbody::RigidBody;
namespace np = graph::physics;
namespace kv = kelvane_core::visitor;

constexpr float widest = std::numeric_limits<float>::max();
constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt = 1.0f / 60.0f;

// ---- kinds into descriptions ----

TEST(JointParamsConversion, KindsLockAndLimitTheirAxes) {
    joint::BallJoint y_only;
    y_only.y_limits_enabled = true;
    y_only.y_limits_angles = {-0.5f, 0.25f};
    y_only.x_limits_angles = {-0.1f, 0.1f};  // ignored: X is not enabled
    struct Case {
        const char* what;
        joint::JointParams params;
        std::uint8_t locked;
        std::uint8_t limited;
        std::size_t limited_axis;
        np::JointLimits limits;
    };
    const Case cases[] = {
        {"revolute, limits off", joint::RevoluteJoint{}, 55, 0, 0, {}},
        {"revolute, limits -1..2", joint::RevoluteJoint{true, {-1.0f, 2.0f}}, 55, 8, 3, {-1.0f, 2.0f}},
        {"ball with only y limits", y_only, 7, 16, 4, {-0.5f, 0.25f}},
        {"prismatic, default range",
         joint::PrismaticJoint{true, joint::full_turn},
         62,
         1,
         0,
         {-3.1415927f, 3.1415927f}},
        {"revolute, start above end", joint::RevoluteJoint{true, {1.0f, -1.0f}}, 55, 8, 3, {1.0f, -1.0f}},
        {"fixed", joint::FixedJoint{}, 63, 0, 0, {}},
        {"ball", joint::BallJoint{}, 7, 0, 0, {}},
    };
    const np::Frame frame1{glm::vec3(1.0f, 2.0f, 3.0f), glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f))};
    const np::Frame frame2{glm::vec3(-1.0f, 0.0f, 0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const np::ImpulseJointDesc desc = np::convert_joint_params(c.params, frame1, frame2);
        EXPECT_EQ(desc.locked_axes, c.locked);
        EXPECT_EQ(desc.limit_axes, c.limited);
        EXPECT_EQ(desc.motor_axes, 0);
        EXPECT_TRUE(desc.contacts_enabled);
        EXPECT_EQ(desc.frame1, frame1);
        EXPECT_EQ(desc.frame2, frame2);
        for (std::size_t axis = 0; axis < 6; ++axis) {
            const bool limited = c.limited != 0 && axis == c.limited_axis;
            EXPECT_EQ(desc.limits[axis], limited ? c.limits : (np::JointLimits{-widest, widest})) << axis;
        }
    }
}

TEST(JointParamsConversion, MotorsDriveTheKindsFreeAxesForceBased) {
    const joint::JointMotorParams motor{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    const np::JointMotor expected{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, np::MotorModel::ForceBased};
    struct Case {
        const char* what;
        joint::JointParams params;
        bool applied;
        std::uint8_t axes;
    };
    const Case cases[] = {
        {"ball", joint::BallJoint{}, true, 56},
        {"revolute", joint::RevoluteJoint{}, true, 8},
        {"prismatic", joint::PrismaticJoint{}, true, 1},
        {"fixed", joint::FixedJoint{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        np::ImpulseJointDesc desc = np::convert_joint_params(c.params, {}, {});
        const np::ImpulseJointDesc before = desc;
        EXPECT_EQ(np::apply_motor_params(desc, c.params, motor), c.applied);
        EXPECT_EQ(desc.motor_axes, c.axes);
        for (std::size_t axis = 0; axis < 6; ++axis) {
            EXPECT_EQ(desc.motors[axis], (c.axes & (1u << axis)) ? expected : np::JointMotor{}) << axis;
        }
        if (!c.applied) {
            EXPECT_EQ(desc, before);
        }
    }
}

// ---- saved form ----

std::string ascii_of(joint::JointParams params) {
    kv::Visitor writer;
    EXPECT_TRUE(kv::visit(params, "P", writer).has_value());
    return writer.save_ascii_to_string().value_or("");
}

TEST(JointParamsSavedForm, KindsRoundTripAndUnknownIdsAreRefused) {
    EXPECT_TRUE(contains(ascii_of(joint::FixedJoint{}), "P[Id<u32:1>]{}")) << ascii_of(joint::FixedJoint{});
    const std::string ball = ascii_of(joint::BallJoint{});
    EXPECT_TRUE(contains(ball, "P[Id<u32:0>]")) << ball;
    EXPECT_TRUE(
        contains(ball, "0[XLimitsEnabled<bool:false>YLimitsEnabled<bool:false>ZLimitsEnabled<bool:false>]"))
        << ball;

    joint::BallJoint ball_joint;
    ball_joint.z_limits_enabled = true;
    ball_joint.z_limits_angles = {-0.25f, 0.5f};
    const joint::JointParams written[] = {ball_joint, joint::FixedJoint{},
                                          joint::PrismaticJoint{true, {-2.0f, 3.0f}},
                                          joint::RevoluteJoint{true, {0.0f, 1.0f}}};
    kv::Visitor writer;
    for (std::size_t i = 0; i < std::size(written); ++i) {
        joint::JointParams copy = written[i];
        ASSERT_TRUE(kv::visit(copy, "P" + std::to_string(i), writer).has_value());
    }
    {
        auto region = writer.enter_region("Bad");
        std::uint32_t id = 4;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    for (std::size_t i = 0; i < std::size(written); ++i) {
        // Read over a value of another kind: the stored kind replaces it.
        joint::JointParams read =
            i == 3 ? joint::JointParams(joint::FixedJoint{}) : joint::RevoluteJoint{true, {}};
        ASSERT_TRUE(kv::visit(read, "P" + std::to_string(i), *reader).has_value());
        EXPECT_EQ(read, written[i]) << i;
    }
    joint::JointParams refused = joint::PrismaticJoint{};
    const auto result = kv::visit(refused, "Bad", *reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `JointParams`: `4`"));
    EXPECT_EQ(refused, joint::JointParams(joint::PrismaticJoint{}));
}

// ---- frames ----

base::Base placed(const glm::mat4& global_transform) {
    base::Base base;
    base.global_transform = global_transform;
    return base;
}

TEST(JointFrames, TheJointsFrameInEachBody) {
    const glm::mat4 identity(1.0f);
    const glm::mat4 turned_and_moved = glm::rotate(glm::translate(identity, glm::vec3(3.0f, -1.0f, 2.0f)),
                                                   0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
    const glm::quat quarter_about_y = glm::angleAxis(pi / 2.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* what;
        glm::mat4 joint;
        glm::mat4 body;
        glm::vec3 translation;
        glm::quat rotation;
    };
    const Case cases[] = {
        {"joint where the body is", turned_and_moved, turned_and_moved, glm::vec3(0.0f),
         glm::quat(1, 0, 0, 0)},
        {"body at (1, 0, 0), joint at the origin", identity,
         glm::translate(identity, glm::vec3(1.0f, 0.0f, 0.0f)), glm::vec3(-1.0f, 0.0f, 0.0f),
         glm::quat(1, 0, 0, 0)},
        {"body scaled 2: the offset is not divided", glm::translate(identity, glm::vec3(3.0f, 0.0f, 0.0f)),
         glm::scale(glm::translate(identity, glm::vec3(1.0f, 0.0f, 0.0f)), glm::vec3(2.0f)),
         glm::vec3(2.0f, 0.0f, 0.0f), glm::quat(1, 0, 0, 0)},
        {"body turned a quarter about Y", glm::translate(identity, glm::vec3(0.0f, 0.0f, -2.0f)),
         glm::mat4_cast(quarter_about_y), glm::vec3(2.0f, 0.0f, 0.0f), glm::inverse(quarter_about_y)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const base::Base joint = placed(c.joint);
        const base::Base body = placed(c.body);
        const base::Base origin = placed(identity);
        const auto [frame1, frame2] = np::calculate_local_frames(joint, body, origin);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame1.translation[i], c.translation[i], 1e-5f) << i;
        EXPECT_NEAR(std::abs(glm::dot(frame1.rotation, c.rotation)), 1.0f, 1e-5f);
        // The second body at the origin sees the joint's own world frame.
        const np::Frame world = np::frame_of(c.joint);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame2.translation[i], world.translation[i], 1e-5f);
        EXPECT_NEAR(std::abs(glm::dot(frame2.rotation, world.rotation)), 1.0f, 1e-5f);
    }
}

// ---- on a graph ----

node::NodeHandle add_body(Graph& graph, RigidBodyType type, glm::vec3 position) {
    RigidBody body(base::BaseBuilder().with_name("Rigid Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle handle = graph.add_node(node::Node(std::move(body)));
    collider::Collider ball(base::BaseBuilder().with_name("Collider").build_base());
    ball.shape = collider::ColliderShape(collider::BallShape{0.25f});
    graph.link_nodes(graph.add_node(node::Node(std::move(ball))), handle);
    return handle;
}

node::NodeHandle add_joint(Graph& graph, joint::JointParams params, node::NodeHandle body1,
                           node::NodeHandle body2, const glm::mat4& placement = glm::mat4(1.0f)) {
    Joint joint = joint::JointBuilder(base::BaseBuilder().with_name("Ball Joint"))
                      .with_params(std::move(params))
                      .with_body1(body1)
                      .with_body2(body2)
                      .build_joint();
    transform::Transform& transform = joint.base.local_transform_mut();
    transform.set_local_position(glm::vec3(placement[3]));
    transform.set_local_rotation(glm::quat_cast(glm::mat3(placement)));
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
    return graph.physics.impulse_joints().desc(joint_of(graph, joint).native);
}
glm::vec3 position_of(Graph& graph, node::NodeHandle body) {
    return body_of(graph, body).base.local_transform().local_position().get();
}

TEST(JointNode, BindsOnceBothBodiesExistAndFollowsEnabling) {
    Scene scene;
    Graph& graph = scene.graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec3(1.0f, 0.0f, 0.0f));
    const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, node::NodeHandle());
    run(graph, 2);
    EXPECT_EQ(graph.physics.impulse_joints().len(), 0u);
    const auto second_missing = graph[j]->validate(scene);
    ASSERT_FALSE(second_missing.has_value());
    EXPECT_EQ(second_missing.error(),
              "3D Joint has invalid or unassigned handle to a second body, the joint will not operate!");
    {
        InformationLines information;
        kelvane_core::testing::StdoutCapture capture;
        joint_of(graph, j).body2.set_value_and_mark(b);
        run(graph, 1);
        EXPECT_TRUE(contains(capture.take(), "Native joint was created for node Ball Joint"));
    }
    ASSERT_TRUE(native_desc(graph, j).has_value());
    const np::ImpulseJointDesc bound = *native_desc(graph, j);
    EXPECT_EQ(*graph.physics.impulse_joints().map().joint_of(j), joint_of(graph, j).native);
    EXPECT_NEAR(bound.frame2.translation.x, -1.0f, 1e-6f);

    graph[j].base_mut().set_enabled(false);
    run(graph, 1);
    EXPECT_EQ(graph.physics.impulse_joints().len(), 0u);
    EXPECT_EQ(graph.physics.impulse_joints().map().size(), 0u);
    EXPECT_TRUE(joint_of(graph, j).local_frames.has_value());
    // Bodies moved while the joint was off keep their binding.
    body_of(graph, b).base.local_transform_mut().set_local_position(glm::vec3(5.0f, 0.0f, 0.0f));
    graph[j].base_mut().set_enabled(true);
    run(graph, 1);
    ASSERT_TRUE(native_desc(graph, j).has_value());
    EXPECT_EQ(native_desc(graph, j)->frame1, bound.frame1);
    EXPECT_EQ(native_desc(graph, j)->frame2, bound.frame2);
}

TEST(JointNode, RebindsOnlyWhenTheJointItselfMovesBeyondTheThreshold) {
    struct Case {
        const char* what;
        float move;
        bool auto_rebind;
        bool rebinds;
    };
    const Case cases[] = {
        {"moved 0.0005", 0.0005f, true, false},
        {"moved 0.01", 0.01f, true, true},
        {"moved 0.01 without auto rebind", 0.01f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        graph.physics.gravity.set_value_and_mark(glm::vec3(0.0f));
        const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
        const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec3(2.0f, 0.0f, 0.0f));
        const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, b,
                                             glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        joint_of(graph, j).auto_rebind = c.auto_rebind;
        run(graph, 1);
        const joint::JointLocalFrames before = *joint_of(graph, j).local_frames;
        joint_of(graph, j).base.local_transform_mut().set_local_position(
            glm::vec3(1.0f + c.move, 0.0f, 0.0f));
        run(graph, 1);
        ASSERT_TRUE(joint_of(graph, j).local_frames.has_value());
        const joint::JointLocalFrames after = *joint_of(graph, j).local_frames;
        EXPECT_EQ(after != before, c.rebinds);
        EXPECT_NEAR(native_desc(graph, j)->frame1.translation.x, after.body1.position.x, 1e-6f);
        if (c.rebinds) {
            EXPECT_NEAR(after.body1.position.x, 1.0f + c.move, 1e-5f);
        }
    }
}

TEST(JointNode, ChangesReachTheNativeJointInOrder) {
    InformationLines information;
    Graph graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec3(1.0f, 0.0f, 0.0f));
    const node::NodeHandle j = add_joint(graph, joint::RevoluteJoint{}, a, b);
    joint_of(graph, j).motor_params = joint::JointMotorParams{1.0f, 0.0f, 0.0f, 10.0f, 100.0f};
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 0) << "a new native joint has no motor";

    joint_of(graph, j).motor_params.set_value_and_mark({1.0f, 0.0f, 0.0f, 10.0f, 100.0f});
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 8);

    joint_of(graph, j).contacts_enabled.set_value_and_mark(false);
    run(graph, 1);
    EXPECT_FALSE(native_desc(graph, j)->contacts_enabled);

    // A new kind drops the motor and turns contacts back on ...
    joint_of(graph, j).params.set_value_and_mark(joint::RevoluteJoint{true, {0.0f, 1.0f}});
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 0);
    EXPECT_TRUE(native_desc(graph, j)->contacts_enabled);
    EXPECT_EQ(native_desc(graph, j)->limit_axes, 8);
    // ... unless their own changes come in the same update.
    joint_of(graph, j).params.set_value_and_mark(joint::BallJoint{});
    joint_of(graph, j).motor_params.set_value_and_mark({0.0f, 0.5f, 1.0f, 0.0f, 3.0f});
    joint_of(graph, j).contacts_enabled.set_value_and_mark(false);
    run(graph, 1);
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 56);
    EXPECT_FALSE(native_desc(graph, j)->contacts_enabled);

    // A fixed joint refuses motors, once per change.
    joint_of(graph, j).params.set_value_and_mark(joint::FixedJoint{});
    run(graph, 1);
    kelvane_core::testing::StdoutCapture capture;
    joint_of(graph, j).motor_params.set_value_and_mark({1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    run(graph, 3);
    const std::string log = capture.take();
    const std::string warning =
        "[WARNING]: Try to modify motor parameters for unsupported joint type, this operation will be "
        "ignored.";
    EXPECT_TRUE(contains(log, warning)) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << log;
    EXPECT_EQ(native_desc(graph, j)->motor_axes, 0);
    EXPECT_EQ(native_desc(graph, j)->locked_axes, 63);
}

TEST(JointNode, BodiesThatAreOneBodyOrNotYetThere) {
    Graph graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec3(1.0f, 0.0f, 0.0f));
    const node::NodeHandle same = add_joint(graph, joint::BallJoint{}, b, b);
    const node::NodeHandle j = add_joint(graph, joint::BallJoint{}, a, b);
    run(graph, 3);
    EXPECT_FALSE(native_desc(graph, same).has_value());
    EXPECT_EQ(graph.physics.impulse_joints().len(), 1u);

    // Re-targeted to a body whose native body comes later: the joint stays
    // on its former body meanwhile.
    const node::NodeHandle c = add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 2.0f, 0.0f));
    graph[c].base_mut().set_enabled(false);
    run(graph, 1);
    const np::RigidBodyHandle native_a = body_of(graph, a).native;
    const np::RigidBodyHandle native_b = body_of(graph, b).native;
    joint_of(graph, j).body1.set_value_and_mark(c);
    run(graph, 2);
    EXPECT_EQ(graph.physics.impulse_joints().bodies(joint_of(graph, j).native),
              std::pair(native_a, native_b));
    graph[c].base_mut().set_enabled(true);
    run(graph, 2);
    EXPECT_EQ(graph.physics.impulse_joints().bodies(joint_of(graph, j).native),
              std::pair(body_of(graph, c).native, native_b));
    // Re-targeted onto its other body: the native joint goes.
    joint_of(graph, j).body1.set_value_and_mark(b);
    run(graph, 2);
    EXPECT_EQ(graph.physics.impulse_joints().len(), 0u);
}

TEST(JointNode, SavedFramesClonesAndRemoval) {
    Graph graph;
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle b = add_body(graph, RigidBodyType::Dynamic, glm::vec3(1.0f, 0.5f, 0.0f));
    const node::NodeHandle j = add_joint(graph, joint::PrismaticJoint{}, a, b);
    run(graph, 1);
    ASSERT_TRUE(joint_of(graph, j).local_frames.has_value());

    kv::Visitor writer;
    ASSERT_TRUE(joint_of(graph, j).visit("Joint", writer).has_value());
    const std::string text = writer.save_ascii_to_string().value_or("");
    EXPECT_TRUE(contains(text, "LocalFrames[IsSome<u8:1>]")) << text;
    auto bytes = writer.save_binary_to_memory();
    ASSERT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(*bytes);
    ASSERT_TRUE(reader.has_value());
    Joint loaded;
    ASSERT_TRUE(loaded.visit("Joint", *reader).has_value());
    EXPECT_EQ(loaded.local_frames, joint_of(graph, j).local_frames);
    EXPECT_EQ(loaded.params.get(), joint::JointParams(joint::PrismaticJoint{}));
    EXPECT_EQ(loaded.native, np::ImpulseJointHandle::invalid());

    // A joint saved without frames loads without them.
    Joint unbound;
    kv::Visitor unbound_writer;
    ASSERT_TRUE(unbound.visit("Joint", unbound_writer).has_value());
    auto unbound_reader = kv::Visitor::load_from_memory(*unbound_writer.save_binary_to_memory());
    ASSERT_TRUE(unbound_reader.has_value());
    ASSERT_TRUE(loaded.visit("Joint", *unbound_reader).has_value());
    EXPECT_FALSE(loaded.local_frames.has_value());

    const node::NodeHandle clone = graph.add_node(node::Node(Joint(joint_of(graph, j))));
    EXPECT_EQ(joint_of(graph, clone).native, np::ImpulseJointHandle::invalid());
    run(graph, 1);
    EXPECT_EQ(graph.physics.impulse_joints().len(), 2u);
    EXPECT_NE(joint_of(graph, clone).native, joint_of(graph, j).native);
    EXPECT_EQ(native_desc(graph, clone)->frame2, native_desc(graph, j)->frame2);

    InformationLines information;
    kelvane_core::testing::StdoutCapture capture;
    graph.remove_node(clone);
    const node::NodeHandle never_bound =
        add_joint(graph, joint::BallJoint{}, node::NodeHandle(), node::NodeHandle());
    graph.remove_node(never_bound);
    const std::string log = capture.take();
    EXPECT_EQ(graph.physics.impulse_joints().len(), 1u);
    EXPECT_NE(log.find("Native joint was removed for node: Ball Joint"),
              log.rfind("Native joint was removed for node: Ball Joint"))
        << log;
}

// ---- behaviour ----

float angle_about_x(const glm::quat& q) {
    return 2.0f * std::atan2(q.x, q.w);
}

TEST(JointBehaviour, PendulumKeepsItsLength) {
    Graph graph;
    const node::NodeHandle anchor = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle bob = add_body(graph, RigidBodyType::Dynamic, glm::vec3(1.0f, 0.0f, 0.3f));
    add_joint(graph, joint::BallJoint{}, anchor, bob);
    float farthest = 0.0f;
    float swing = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        run(graph, 1);
        const glm::vec3 p = position_of(graph, bob);
        farthest = std::max(farthest, std::abs(glm::length(p) - std::sqrt(1.09f)));
        swing = std::max(swing, -p.y);
    }
    EXPECT_LT(farthest, 0.01f * std::sqrt(1.09f));
    EXPECT_GT(swing, 0.9f) << "it swung";
}

TEST(JointBehaviour, RevoluteLimitsHoldAndPrismaticSlidesOnlyAlongX) {
    Graph graph;
    // The hinge along X, the arm along Z: gravity turns it about +X.
    const node::NodeHandle hinge_base = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle arm = add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 0.0f, 1.0f));
    add_joint(graph, joint::RevoluteJoint{true, {0.0f, pi / 4.0f}}, hinge_base, arm);
    // The slide's X points down the slope.
    const node::NodeHandle rail = add_body(graph, RigidBodyType::Static, glm::vec3(5.0f, 0.0f, 0.0f));
    const node::NodeHandle slider = add_body(graph, RigidBodyType::Dynamic, glm::vec3(6.0f, 0.0f, 0.0f));
    const glm::mat4 slope = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 0.0f)),
                                        -pi / 6.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    add_joint(graph, joint::PrismaticJoint{}, rail, slider, slope);
    const glm::vec3 axis(std::cos(pi / 6.0f), -std::sin(pi / 6.0f), 0.0f);
    float lowest = 0.0f;
    float highest = 0.0f;
    float off_axis = 0.0f;
    float turned = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        run(graph, 1);
        const float angle = angle_about_x(body_of(graph, arm).base.local_transform().local_rotation().get());
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
        const glm::vec3 moved = position_of(graph, slider) - glm::vec3(6.0f, 0.0f, 0.0f);
        off_axis = std::max(off_axis, glm::length(moved - glm::dot(moved, axis) * axis));
        const glm::quat q = body_of(graph, slider).base.local_transform().local_rotation().get();
        turned = std::max(turned, 1.0f - std::abs(q.w));
    }
    const float degree = pi / 180.0f;
    EXPECT_GT(lowest, -degree);
    EXPECT_LT(highest, pi / 4.0f + degree);
    EXPECT_GT(highest, pi / 4.0f - degree) << "the arm reached its limit";
    EXPECT_LT(off_axis, 1e-3f);
    EXPECT_LT(turned, 1e-4f);
    EXPECT_GT(glm::dot(position_of(graph, slider) - glm::vec3(6.0f, 0.0f, 0.0f), axis), 1.0f) << "it slid";
}

TEST(JointBehaviour, MotorTurnsItsFreeBodyWithinItsForce) {
    struct Case {
        const char* what;
        joint::JointMotorParams motor;
        float speed;  // rad/s about the hinge after 2 s
    };
    const Case cases[] = {
        {"no force", {1.0f, 0.0f, 0.0f, 10.0f, 0.0f}, 0.0f},
        {"velocity by damping", {1.0f, 0.0f, 0.0f, 10.0f, 100.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        graph.physics.gravity.set_value_and_mark(glm::vec3(0.0f));
        const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
        const node::NodeHandle wheel = add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 0.0f, 1.0f));
        const node::NodeHandle j = add_joint(graph, joint::RevoluteJoint{}, a, wheel,
                                             glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
        run(graph, 1);
        joint_of(graph, j).motor_params.set_value_and_mark(c.motor);
        run(graph, 120);
        const glm::vec3 spin = body_of(graph, wheel).ang_vel.get();
        EXPECT_NEAR(spin.x, c.speed, 0.05f * std::max(c.speed, 0.01f));
        EXPECT_NEAR(spin.y, 0.0f, 1e-3f);
        EXPECT_NEAR(spin.z, 0.0f, 1e-3f);
    }
}

TEST(JointBehaviour, MotorSpringReachesItsTargetAngle) {
    Graph graph;
    graph.physics.gravity.set_value_and_mark(glm::vec3(0.0f));
    const node::NodeHandle a = add_body(graph, RigidBodyType::Static, glm::vec3(0.0f));
    const node::NodeHandle wheel = add_body(graph, RigidBodyType::Dynamic, glm::vec3(0.0f, 0.0f, 1.0f));
    const node::NodeHandle j = add_joint(graph, joint::RevoluteJoint{}, a, wheel,
                                         glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    run(graph, 1);
    joint_of(graph, j).motor_params.set_value_and_mark({0.0f, 0.5f, 50.0f, 5.0f, 100.0f});
    run(graph, 180);
    const float angle = angle_about_x(body_of(graph, wheel).base.local_transform().local_rotation().get());
    EXPECT_NEAR(angle, 0.5f, 0.01f);
}

}  // namespace
}  // namespace kelvane_impl::scene::joint_tests
