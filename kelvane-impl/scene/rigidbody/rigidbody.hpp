#pragma once
// A simulated solid in the 3D physics world. It owns at most one native
// body: the first sync while the node is globally enabled creates it at the
// node's global pose, later syncs push the properties marked for sync, and
// `update` (after the world's step) writes the body's pose into the node's
// local transform and its velocities into `lin_vel` and `ang_vel`. Its shape
// comes from its `Collider` children.
//
// - Actions (forces, impulses, wake-ups, kinematic moves) may be queued from
//   any thread through a shared reference; they reach the body at the next
//   sync, in the order queued. A force acts during one step only. Forces
//   and impulses act on dynamic bodies and wake nobody; next positions move
//   kinematic bodies only.
// - A value the engine must not take (a velocity, damping or gravity scale
//   that is not finite, a negative damping or mass) stays on the node and
//   is not pushed; the log says "Rigid body {name}: {field} is not applied"
//   once for each such change.
// - Dominance has no counterpart in Bullet: it is saved and reflected,
//   without effect.
//
// Saved form: region with "Base" and the properties below under their
// CamelCase names ("LinVel", "AngVel", ... "GravityScale"), each as an
// inheritable property. The native handle and the sleeping state are not
// saved, so a loaded node has no native body.

#include <cstdint>
#include <string_view>

#include <variant>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/physics/action_queue.hpp"
#include "kelvane-impl/scene/graph/physics/applicable.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::rigidbody {

using graph::physics::RigidBodyType;
using kelvane_core::variable::InheritableVariable;

namespace action {
struct Force {
    glm::vec3 force;  // N
};
struct Torque {
    glm::vec3 torque;  // N·m
};
struct ForceAtPoint {
    glm::vec3 force;
    glm::vec3 point;  // world space
};
struct Impulse {
    glm::vec3 impulse;  // N·s
};
struct TorqueImpulse {
    glm::vec3 impulse;
};
struct ImpulseAtPoint {
    glm::vec3 impulse;
    glm::vec3 point;
};
struct WakeUp {};
struct NextTranslation {
    glm::vec3 translation;
};
struct NextRotation {
    glm::quat rotation;
};
struct NextPosition {
    glm::quat rotation;
    glm::vec3 translation;
};
}  // namespace action

using RigidBodyAction = std::variant<action::Force, action::Torque, action::ForceAtPoint, action::Impulse,
                                     action::TorqueImpulse, action::ImpulseAtPoint, action::WakeUp,
                                     action::NextTranslation, action::NextRotation, action::NextPosition>;

class RigidBody : public node::NodeKind<RigidBody> {
public:
    RigidBody() = default;
    explicit RigidBody(base::Base b) : base(std::move(b)) {}
    RigidBody(const RigidBody& other);
    RigidBody& operator=(const RigidBody& other);
    RigidBody(RigidBody&&) = default;  // takes the queued actions along
    RigidBody& operator=(RigidBody&&) = default;

    base::Base base;
    InheritableVariable<glm::vec3> lin_vel{glm::vec3(0.0f)};
    InheritableVariable<glm::vec3> ang_vel{glm::vec3(0.0f)};
    InheritableVariable<float> lin_damping{0.0f};
    InheritableVariable<float> ang_damping{0.0f};
    InheritableVariable<RigidBodyType> body_type{RigidBodyType::Dynamic};
    InheritableVariable<float> mass{1.0f};
    InheritableVariable<bool> x_rotation_locked{false};
    InheritableVariable<bool> y_rotation_locked{false};
    InheritableVariable<bool> z_rotation_locked{false};
    InheritableVariable<bool> translation_locked{false};
    InheritableVariable<bool> ccd_enabled{false};
    InheritableVariable<bool> can_sleep{true};
    InheritableVariable<std::int8_t> dominance{0};
    InheritableVariable<float> gravity_scale{1.0f};

    // The native body, invalid while there is none.
    graph::physics::RigidBodyHandle native = graph::physics::RigidBodyHandle::invalid();
    // The native body's sleeping state as of the last read-back.
    bool sleeping = false;
    // A force or torque was queued since the last step's sync.
    bool reset_forces = false;
    graph::physics::ActionQueue<RigidBodyAction> actions;

    // Queue an action for the next sync.
    void add_force(glm::vec3 force) { actions.push(action::Force{force}); }
    void add_torque(glm::vec3 torque) { actions.push(action::Torque{torque}); }
    void add_force_at_point(glm::vec3 force, glm::vec3 point) {
        actions.push(action::ForceAtPoint{force, point});
    }
    void apply_impulse(glm::vec3 impulse) { actions.push(action::Impulse{impulse}); }
    void apply_torque_impulse(glm::vec3 impulse) { actions.push(action::TorqueImpulse{impulse}); }
    void apply_impulse_at_point(glm::vec3 impulse, glm::vec3 point) {
        actions.push(action::ImpulseAtPoint{impulse, point});
    }
    void wake_up() { actions.push(action::WakeUp{}); }
    void set_next_translation(glm::vec3 translation) { actions.push(action::NextTranslation{translation}); }
    void set_next_rotation(glm::quat rotation) { actions.push(action::NextRotation{rotation}); }
    void set_next_position(glm::quat rotation, glm::vec3 translation) {
        actions.push(action::NextPosition{rotation, translation});
    }

    // 4be15a7c-3566-49c4-bba8-2f4ccc57ffed
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x4b, 0xe1, 0x5a, 0x7c, 0x35, 0x66, 0x49, 0xc4, 0xbb, 0xa8, 0x2f, 0x4c, 0xcc, 0x57, 0xff, 0xed}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics"; one variant, "Rigid Body".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "rigidbody::RigidBody"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    void on_removed_from_graph(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    // Enabled, with its native body, nothing to push and nothing queued.
    bool sync_settled() const override;
    void on_global_transform_changed(const glm::mat4& new_global_transform,
                                     graph::NodeSyncContext& context) override;
    void update(graph::NodeUpdateContext& context) override;
    // Judged by the first collider child: a mesh or height field cannot
    // move a dynamic body; no collider child at all is a mistake too.
    std::expected<void, std::string> validate(const Scene& scene) const override;

private:
    // Whether any property waits to be pushed.
    bool properties_need_sync() const;
    void create_body(node::NodeHandle self_handle, graph::physics::RigidBodySet& bodies);
    void push_properties(graph::physics::RigidBodyView& body);
    void apply(const RigidBodyAction& action, graph::physics::RigidBodyView& body);
    bool applicable(bool ok, std::string_view field) const {
        return graph::physics::applicable(ok, "Rigid body " + base.name().to_string(), field);
    }
};

KELVANE_REFLECT(RigidBody, "kelvane_impl::scene::rigidbody::RigidBody", "kelvane-impl",
                derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(lin_vel), KELVANE_FIELD(ang_vel),
                KELVANE_FIELD(lin_damping), KELVANE_FIELD(ang_damping), KELVANE_FIELD(body_type),
                KELVANE_FIELD(mass, min(0.0), step(0.05)), KELVANE_FIELD(x_rotation_locked),
                KELVANE_FIELD(y_rotation_locked), KELVANE_FIELD(z_rotation_locked),
                KELVANE_FIELD(translation_locked), KELVANE_FIELD(ccd_enabled), KELVANE_FIELD(can_sleep),
                KELVANE_FIELD(dominance), KELVANE_FIELD(gravity_scale))

}  // namespace kelvane_impl::scene::rigidbody

// The kind's node members are compiled once, in rigidbody.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::rigidbody::RigidBody>;
