#pragma once
// The 2D physics world every scene graph owns beside its 3D world (the
// graph's `physics2d`): the same three saved settings with a 2D gravity, the
// timing of the last step, and the Box2D engine holding the 2D nodes' bodies,
// colliders and joints. The racing client's scenes hold no 2D nodes, so it
// normally steps an empty simulation every update.
//
// What callers may rely on: as for the 3D world (physics_world.hpp in
// scene/graph/physics), with gravity (0, -9.81) saved as a Vector2F32 in the
// region "PhysicsWorld2D"; `update` is its step.

#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/physics/performance_statistics.hpp"
#include "kelvane-impl/scene/graph/physics/step.hpp"

namespace kelvane_impl::scene::dim2::physics {

using graph::physics::PhysicsPerformanceStatistics;

class PhysicsWorld {
public:
    kelvane_core::variable::InheritableVariable<bool> enabled = true;
    kelvane_core::variable::InheritableVariable<IntegrationParameters> integration_parameters;
    kelvane_core::variable::InheritableVariable<glm::vec2> gravity = glm::vec2(0.0f, -9.81f);
    PhysicsPerformanceStatistics performance_statistics;

    PhysicsWorld() = default;
    PhysicsWorld(const PhysicsWorld& other);
    PhysicsWorld& operator=(const PhysicsWorld& other);
    PhysicsWorld(PhysicsWorld&&) noexcept = default;
    PhysicsWorld& operator=(PhysicsWorld&&) noexcept = default;

    // One step: `dt` is the scene update's step length (s); with
    // `advance_time` false the engine steps by 0.
    void update(float dt, bool advance_time);

    RigidBodySet bodies() { return engine_.bodies(); }
    const RigidBodySet bodies() const { return engine_.bodies(); }
    ColliderSet colliders() { return engine_.colliders(); }
    ImpulseJointSet impulse_joints() { return engine_.impulse_joints(); }
    // Removes a native joint with its entry in the joint map; a handle the
    // world does not hold (the invalid one too) changes nothing.
    void remove_joint(ImpulseJointHandle handle) { engine_.impulse_joints().remove(handle); }

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

private:
    NativeEngine engine_;
    graph::physics::StepWarnings warnings_;
};

inline std::string debug_text(const PhysicsWorld&) {
    return "PhysicsWorld";
}

KELVANE_REFLECT(
    PhysicsWorld, "kelvane_impl::scene::dim2::physics::PhysicsWorld", "kelvane-impl",
    type_doc(" Physics world is responsible for physics simulation in the engine. There is a very few "
             "public methods, mostly for ray casting. You should add physical entities using scene graph "
             "nodes, such as RigidBody, Collider, Joint."),
    KELVANE_FIELD(enabled, doc(" A flag that defines whether physics simulation is enabled or not.")),
    KELVANE_FIELD(integration_parameters,
                  doc(" A set of parameters that define behavior of every rigid body.")),
    KELVANE_FIELD(gravity, doc(" Current gravity vector. Default is (0.0, -9.81)")))

// A node's 2D pose from its global transform: the translation's x and y (z
// is dropped) and the angle about z of the rotation nearest to the upper-left
// 3×3 block (scale removed); 0 when that rotation has turned z onto the
// plane.
struct Pose2 {
    glm::vec2 translation{0.0f};
    float angle = 0.0f;  // rad
};

Pose2 pose_from_global_transform(const glm::mat4& global_transform);

}  // namespace kelvane_impl::scene::dim2::physics
