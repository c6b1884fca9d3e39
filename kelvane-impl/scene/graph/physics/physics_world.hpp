#pragma once
// The 3D physics world every scene graph owns: three settings a scene author
// changes and saves (whether simulation runs, the step parameters, gravity),
// the timing of the last step, and the Bullet engine holding the bodies,
// colliders and joints that the physics nodes create through its sets.
//
// What callers may rely on:
// - A new world (and every copy) has `enabled` true, the default step
//   parameters, gravity (0, -9.81, 0), zero statistics and an empty engine;
//   its settings are MODIFIED, so a scene save writes them.
// - A copy takes the three settings with their flags and nothing of the
//   engine: bodies come back through the copied nodes.
// - `step` is called once per engine update by the graph while its physics
//   switch is on (and by the scene driver): it zeroes and then measures the
//   statistics whether or not the engine moves; see step.hpp for the time
//   step and for what a broken setting does.
// - Saved form: region "PhysicsWorld" (world_settings.hpp), gravity as a
//   Vector3F32.
// - Used on the main thread only.

#include <string_view>

#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/physics/performance_statistics.hpp"
#include "kelvane-impl/scene/graph/physics/step.hpp"

namespace kelvane_impl::scene::graph::physics {

class PhysicsWorld {
public:
    kelvane_core::variable::InheritableVariable<bool> enabled = true;
    kelvane_core::variable::InheritableVariable<IntegrationParameters> integration_parameters;
    kelvane_core::variable::InheritableVariable<glm::vec3> gravity = glm::vec3(0.0f, -9.81f, 0.0f);
    PhysicsPerformanceStatistics performance_statistics;

    PhysicsWorld() = default;
    PhysicsWorld(const PhysicsWorld& other);
    PhysicsWorld& operator=(const PhysicsWorld& other);
    PhysicsWorld(PhysicsWorld&&) noexcept = default;
    PhysicsWorld& operator=(PhysicsWorld&&) noexcept = default;

    // One step: `dt` is the engine's step length (s); with `advance_time`
    // false the engine steps by 0.
    void step(float dt, bool advance_time);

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
    StepWarnings warnings_;
};

KELVANE_REFLECT(
    PhysicsWorld, "kelvane_impl::scene::graph::physics::PhysicsWorld", "kelvane-impl",
    type_doc(" Physics world is responsible for physics simulation in the engine. There is a very few "
             "public methods, mostly for ray casting. You should add physical entities using scene graph "
             "nodes, such as RigidBody, Collider, Joint."),
    KELVANE_FIELD(enabled, doc(" A flag that defines whether physics simulation is enabled or not.")),
    KELVANE_FIELD(integration_parameters,
                  doc(" A set of parameters that define behavior of every rigid body.")),
    KELVANE_FIELD(gravity, doc(" Current gravity vector. Default is (0.0, -9.81, 0.0)")))

}  // namespace kelvane_impl::scene::graph::physics
