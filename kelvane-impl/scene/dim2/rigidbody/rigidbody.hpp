#pragma once
// A simulated solid in the scene's 2D physics world. It owns at most one
// native body: the first sync while the node is globally enabled creates it
// at the node's 2D pose (z and scale dropped), later syncs push the
// properties marked for sync and the queued actions, and `update` (after the
// worlds' step) writes the body's pose into the node's local transform and
// its velocities into `lin_vel` and `ang_vel`. Its shape comes from its 2D
// `Collider` children.
//
// What callers may rely on:
// - Actions (forces, impulses, wake-ups, kinematic moves) may be queued
//   from any thread through a shared reference; they reach the body at the
//   next sync, in the order queued. A force acts during one step only.
//   Forces and impulses act on dynamic bodies and wake nobody; next
//   positions move position-based kinematic bodies only.
// - A value the engine must not take (a velocity, damping or gravity scale
//   that is not finite, a negative damping or mass) stays on the node and
//   is not pushed; the log says "Rigid body {name}: {field} is not applied"
//   once for each such change.
// - Dominance has no counterpart in Box2D: it is saved and reflected,
//   without effect.
//
// Saved form: region with "Base" and the properties below under their
// CamelCase names ("LinVel", "AngVel", ... "GravityScale"), each as an
// inheritable property. The native handle, the queue and the sleeping state
// are not saved, so a loaded node has no native body.

#include <cstdint>
#include <string_view>
#include <variant>

#include <glm/vec2.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/physics/action_queue.hpp"
#include "kelvane-impl/scene/graph/physics/applicable.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::dim2::rigidbody {

using graph::physics::RigidBodyType;
using kelvane_core::variable::InheritableVariable;

namespace action {
struct AddForce {
    glm::vec2 force;  // N
};
struct AddTorque {
    float torque;  // N·m
};
struct AddForceAtPoint {
    glm::vec2 force;
    glm::vec2 point;  // world space
};
struct ApplyImpulse {
    glm::vec2 impulse;  // N·s
};
struct ApplyTorqueImpulse {
    float impulse;
};
struct ApplyImpulseAtPoint {
    glm::vec2 impulse;
    glm::vec2 point;
};
struct WakeUp {};
struct SetNextTranslation {
    glm::vec2 translation;
};
struct SetNextRotation {
    float angle;  // rad
};
struct SetNextPosition {
    glm::vec2 translation;
    float angle;
};
}  // namespace action

using BodyAction =
    std::variant<action::AddForce, action::AddTorque, action::AddForceAtPoint, action::ApplyImpulse,
                 action::ApplyTorqueImpulse, action::ApplyImpulseAtPoint, action::WakeUp,
                 action::SetNextTranslation, action::SetNextRotation, action::SetNextPosition>;

using ActionQueue = graph::physics::ActionQueue<BodyAction>;

class RigidBody : public node::NodeKind<RigidBody> {
public:
    RigidBody() = default;
    explicit RigidBody(base::Base b) : base(std::move(b)) {}
    RigidBody(const RigidBody& other);
    RigidBody& operator=(const RigidBody& other);
    RigidBody(RigidBody&&) = default;
    RigidBody& operator=(RigidBody&&) = default;

    base::Base base;
    InheritableVariable<glm::vec2> lin_vel{glm::vec2(0.0f)};
    InheritableVariable<float> ang_vel{0.0f};
    InheritableVariable<float> lin_damping{0.0f};
    InheritableVariable<float> ang_damping{0.0f};
    InheritableVariable<RigidBodyType> body_type{RigidBodyType::Dynamic};
    InheritableVariable<float> mass{1.0f};
    InheritableVariable<bool> rotation_locked{false};
    InheritableVariable<bool> translation_locked{false};
    InheritableVariable<bool> ccd_enabled{false};
    InheritableVariable<bool> can_sleep{true};
    InheritableVariable<std::int8_t> dominance{0};
    InheritableVariable<float> gravity_scale{1.0f};

    // The native body, invalid while there is none.
    physics::RigidBodyHandle native_body = physics::RigidBodyHandle::invalid();
    // A force or torque was queued: the next sync clears what the body has
    // accumulated before it applies new actions.
    bool reset_forces_pending = false;
    // The native body's sleeping state as of the last read-back.
    bool sleeping = false;
    ActionQueue pending_actions;

    // Queue an action for the next sync.
    void add_force(glm::vec2 force) { queue(action::AddForce{force}); }
    void add_torque(float torque) { queue(action::AddTorque{torque}); }
    void add_force_at_point(glm::vec2 force, glm::vec2 point) {
        queue(action::AddForceAtPoint{force, point});
    }
    void apply_impulse(glm::vec2 impulse) { queue(action::ApplyImpulse{impulse}); }
    void apply_torque_impulse(float impulse) { queue(action::ApplyTorqueImpulse{impulse}); }
    void apply_impulse_at_point(glm::vec2 impulse, glm::vec2 point) {
        queue(action::ApplyImpulseAtPoint{impulse, point});
    }
    void wake_up() { queue(action::WakeUp{}); }
    void set_next_translation(glm::vec2 translation) { queue(action::SetNextTranslation{translation}); }
    void set_next_rotation(float angle) { queue(action::SetNextRotation{angle}); }
    void set_next_position(glm::vec2 translation, float angle) {
        queue(action::SetNextPosition{translation, angle});
    }
    void queue(BodyAction action) const { pending_actions.push(action); }

    // 0b242335-75a4-4c65-9685-3e82a8979047
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x0b, 0x24, 0x23, 0x35, 0x75, 0xa4, 0x4c, 0x65, 0x96, 0x85, 0x3e, 0x82, 0xa8, 0x97, 0x90, 0x47}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics 2D"; one variant, "Rigid Body", named "Rigid Body 2D".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "dim2::rigidbody::RigidBody"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    void on_removed_from_graph(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    // Enabled, with its native body, nothing to push and nothing queued.
    bool sync_settled() const override;
    void on_global_transform_changed(const glm::mat4& new_global_transform,
                                     graph::NodeSyncContext& context) override;
    void update(graph::NodeUpdateContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;

private:
    // Whether any property waits to be pushed.
    bool properties_need_sync() const;
    void create_body(node::NodeHandle self_handle, physics::RigidBodySet& bodies);
    void push_properties(physics::RigidBodyView& body);
    void apply(const BodyAction& action, physics::RigidBodyView& body);
    // Whether `ok`; otherwise the node's warning for `field`.
    bool applicable(bool ok, std::string_view field) const {
        return graph::physics::applicable(ok, "Rigid body " + base.name().to_string(), field);
    }
};

KELVANE_REFLECT(
    RigidBody, "kelvane_impl::scene::dim2::rigidbody::RigidBody", "kelvane-impl",
    type_doc(" Rigid body is a physics entity that responsible for the dynamics and kinematics of the solid. "
             "Use this node when you need to simulate real-world physics in your game.\n\n # Sleeping\n\n "
             "Rigid body that does not move for some time will go asleep. This means that the body will not "
             "move unless it is woken up by some other moving body. This feature allows to save CPU "
             "resources."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(lin_vel), KELVANE_FIELD(ang_vel),
    KELVANE_FIELD(lin_damping), KELVANE_FIELD(ang_damping), KELVANE_FIELD(body_type),
    KELVANE_FIELD(mass, min(0.0), step(0.05)), KELVANE_FIELD(rotation_locked),
    KELVANE_FIELD(translation_locked), KELVANE_FIELD(ccd_enabled), KELVANE_FIELD(can_sleep),
    KELVANE_FIELD(dominance), KELVANE_FIELD(gravity_scale))

}  // namespace kelvane_impl::scene::dim2::rigidbody

// The kind's node members are compiled once, in rigidbody.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::rigidbody::RigidBody>;
