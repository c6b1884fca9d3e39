// A ragdoll on a real graph: its limb bodies follow the animated bones while
// it is inactive, take over the character's motion when it turns active and
// then carry the bones; broken limbs are reported and leave nodes usable.

#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/ragdoll/ragdoll.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

namespace kelvane_impl::scene::ragdoll_tests {
namespace {

using graph::Graph;
using graph::physics::RigidBodyType;
using ragdoll::Limb;
using ragdoll::Ragdoll;
using rigidbody::RigidBody;

constexpr float dt = 1.0f / 60.0f;

void run(Graph& graph, int frames) {
    for (int i = 0; i < frames; ++i) graph.update(glm::vec2(0.0f), dt, graph::GraphUpdateSwitches{});
}

void expect_near(glm::vec3 got, glm::vec3 expected, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << i;
}

node::NodeHandle add_pivot(Graph& graph, const char* name, glm::vec3 position, node::NodeHandle parent) {
    pivot::Pivot bone(base::BaseBuilder().with_name(name).build_base());
    bone.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle handle = graph.add_node(node::Node(std::move(bone)));
    if (parent != node::NodeHandle()) graph.link_nodes(handle, parent);
    return handle;
}

struct Body {
    node::NodeHandle body;
    node::NodeHandle collider;
};

Body add_body(Graph& graph, glm::vec3 position, node::NodeHandle parent) {
    RigidBody body(base::BaseBuilder().with_name("Limb").build_base());
    body.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle handle = graph.add_node(node::Node(std::move(body)));
    if (parent != node::NodeHandle()) graph.link_nodes(handle, parent);
    collider::Collider ball(base::BaseBuilder().with_name("Collider").build_base());
    ball.shape = collider::ColliderShape(collider::BallShape{0.1f});
    const node::NodeHandle collider = graph.add_node(node::Node(std::move(ball)));
    graph.link_nodes(collider, handle);
    return {handle, collider};
}

// A character: a body of its own far away, two bones (hips and spine) and a
// ragdoll, placed at (2, 0, 0), whose limb bodies hang under it. The ragdoll
// comes last in the pool, so it updates after the bodies read their poses.
struct Character {
    Graph graph;
    node::NodeHandle character;
    node::NodeHandle hips;
    node::NodeHandle spine;
    Body hips_body;
    Body spine_body;
    node::NodeHandle ragdoll;

    explicit Character(bool active) {
        graph.physics.gravity.set_value_and_mark(glm::vec3(0.0f));
        // The first node is the graph's root: a plain one, so that the
        // character and the bones hang beside each other.
        graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().with_name("Root").build_base())));
        character = add_body(graph, glm::vec3(0.0f, 0.0f, 20.0f), node::NodeHandle()).body;
        body(character).lin_vel.set_value_and_mark(glm::vec3(1.0f, 2.0f, 3.0f));
        hips = add_pivot(graph, "Hips", glm::vec3(0.0f, 1.0f, 0.0f), node::NodeHandle());
        graph[hips].base_mut().local_transform_mut().set_local_rotation(
            glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
        spine = add_pivot(graph, "Spine", glm::vec3(0.0f, 0.5f, 0.0f), hips);
        hips_body = add_body(graph, glm::vec3(0.0f), node::NodeHandle());
        spine_body = add_body(graph, glm::vec3(0.0f), node::NodeHandle());
        ragdoll = graph.add_node(node::Node(Ragdoll()));
        graph[ragdoll].base_mut().local_transform_mut().set_local_position(glm::vec3(2.0f, 0.0f, 0.0f));
        graph.link_nodes(hips_body.body, ragdoll);
        graph.link_nodes(spine_body.body, ragdoll);
        Ragdoll& r = ragdoll_node();
        r.is_active = active;
        r.prev_enabled = active;
        r.deactivate_colliders = true;
        r.character_rigid_body = character;
        r.root_limb = Limb{hips, hips_body.body, {Limb{spine, spine_body.body, {}}}};
    }
    RigidBody& body(node::NodeHandle handle) { return *graph[handle].cast_mut<RigidBody>(); }
    Ragdoll& ragdoll_node() { return *graph[ragdoll].cast_mut<Ragdoll>(); }
    const glm::mat4& global(node::NodeHandle handle) { return graph[handle].base().global_transform; }
    bool sensor(const Body& limb) { return graph[limb.collider].cast<collider::Collider>()->is_sensor.get(); }
};

TEST(Ragdoll, InactiveLimbsFollowTheirBonesInTheRagdollsFrame) {
    Character c(false);
    run(c.graph, 10);
    for (const auto& [limb, bone] : {std::pair(c.hips_body, c.hips), std::pair(c.spine_body, c.spine)}) {
        RigidBody& body = c.body(limb.body);
        EXPECT_EQ(body.body_type.get(), RigidBodyType::KinematicPositionBased);
        EXPECT_EQ(body.lin_vel.get(), glm::vec3(0.0f));
        EXPECT_EQ(body.ang_vel.get(), glm::vec3(0.0f));
        EXPECT_TRUE(c.sensor(limb));
        const glm::vec3 bone_position(c.global(bone)[3]);
        expect_near(body.base.local_transform().local_position().get(),
                    bone_position - glm::vec3(2.0f, 0.0f, 0.0f), 1e-5f);
        expect_near(glm::vec3(c.global(limb.body)[3]), bone_position, 1e-5f);
        const glm::quat turned = body.base.local_transform().local_rotation().get();
        EXPECT_NEAR(std::abs(glm::dot(turned, glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)))), 1.0f,
                    1e-5f);
    }
    EXPECT_EQ(c.body(c.character).body_type.get(), RigidBodyType::Dynamic);
}

TEST(Ragdoll, TurningActiveHandsTheCharactersMotionToTheLimbs) {
    Character c(false);
    run(c.graph, 5);
    expect_near(c.body(c.character).lin_vel.get(), glm::vec3(1.0f, 2.0f, 3.0f), 1e-5f);
    c.ragdoll_node().is_active.set_value_and_mark(true);
    run(c.graph, 1);
    for (const Body& limb : {c.hips_body, c.spine_body}) {
        RigidBody& body = c.body(limb.body);
        expect_near(body.lin_vel.get(), glm::vec3(1.0f, 2.0f, 3.0f), 1e-5f);
        EXPECT_TRUE(body.lin_vel.need_sync());
        EXPECT_EQ(body.body_type.get(), RigidBodyType::Dynamic);
        EXPECT_FALSE(c.sensor(limb));
    }
    RigidBody& character = c.body(c.character);
    EXPECT_EQ(character.lin_vel.get(), glm::vec3(0.0f));
    EXPECT_EQ(character.body_type.get(), RigidBodyType::KinematicPositionBased);
    expect_near(character.base.local_transform().local_position().get(), glm::vec3(c.global(c.hips)[3]),
                1e-6f);
    // The limbs fly off with it (the spine, clear of the character body now
    // at the hips); later frames hand nothing over again.
    run(c.graph, 2);
    expect_near(c.body(c.spine_body.body).lin_vel.get(), glm::vec3(1.0f, 2.0f, 3.0f), 1e-3f);
    c.body(c.spine_body.body).lin_vel.set_value_and_mark(glm::vec3(0.0f));
    run(c.graph, 2);
    expect_near(c.body(c.spine_body.body).lin_vel.get(), glm::vec3(0.0f), 1e-3f);

    // While active, each bone is its body's pose under its parent bone.
    for (const auto& [limb, bone] : {std::pair(c.hips_body, c.hips), std::pair(c.spine_body, c.spine)}) {
        const glm::mat4 parent =
            bone == c.spine ? c.global(c.hips) : glm::mat4(1.0f);  // the hips bone has no parent
        const glm::mat4 expected = glm::inverse(parent) * c.global(limb.body);
        const transform::Transform& t = c.graph[bone].base().local_transform();
        expect_near(t.local_position().get(), glm::vec3(expected[3]), 1e-4f);
        EXPECT_EQ(t.pre_rotation().get(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(t.post_rotation().get(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        expect_near(glm::vec3(c.global(bone)[3]), glm::vec3(c.global(limb.body)[3]), 1e-4f);
    }

    // Inactive again: the character falls under its own body, the limbs are
    // carried once more.
    c.ragdoll_node().is_active.set_value_and_mark(false);
    run(c.graph, 1);
    EXPECT_EQ(c.body(c.character).body_type.get(), RigidBodyType::Dynamic);
    EXPECT_EQ(c.body(c.hips_body.body).body_type.get(), RigidBodyType::KinematicPositionBased);
    EXPECT_EQ(c.body(c.hips_body.body).lin_vel.get(), glm::vec3(0.0f));
}

TEST(Ragdoll, BrokenLimbsAreReportedEveryFrameAndLeaveNodesUsable) {
    {
        Graph graph;
        const node::NodeHandle ragdoll = graph.add_node(node::Node(Ragdoll()));
        const std::size_t nodes = graph.node_count();
        kelvane_core::testing::StdoutCapture capture;
        run(graph, 2);
        const std::string log = capture.take();
        const std::string line =
            "[ERROR]: Operation failed! Reason: The generation 0 of the handle is invalid! It means that the "
            "object at the handle was freed and it position was taken by some other object.\n";
        EXPECT_EQ(log, line + line);
        EXPECT_EQ(graph.node_count(), nodes);
        EXPECT_TRUE(graph[ragdoll].cast<Ragdoll>()->is_active.get());
    }
    Character c(false);
    const node::NodeHandle plain = add_pivot(c.graph, "Plain", glm::vec3(0.0f), node::NodeHandle());
    // The spine limb comes after the broken one: the walk stops before it.
    c.ragdoll_node().root_limb.set_value_and_mark(
        Limb{c.hips, plain, {Limb{c.spine, c.spine_body.body, {}}}});
    kelvane_core::testing::StdoutCapture capture;
    run(c.graph, 3);
    const std::string log = capture.take();
    const std::string prefix = "[ERROR]: Operation failed! Reason: The type of the object at the handle ";
    std::size_t count = 0;
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << log;
    EXPECT_TRUE(log.find("is different from what was requested!") != std::string::npos) << log;
    EXPECT_TRUE(c.graph.try_borrow(plain).has_value()) << "the plain node is still there for others";
    c.graph[plain].base_mut().local_transform_mut().set_local_position(glm::vec3(1.0f));
    EXPECT_EQ(c.body(c.spine_body.body).body_type.get(), RigidBodyType::Dynamic) << "never made kinematic";
    // The character body is handled all the same.
    EXPECT_TRUE(c.body(c.character).body_type.need_sync());
}

}  // namespace
}  // namespace kelvane_impl::scene::ragdoll_tests
