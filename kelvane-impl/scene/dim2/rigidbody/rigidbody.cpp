#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::dim2::rigidbody {

namespace kv = kelvane_core::visitor;
namespace np = dim2::physics;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
bool non_negative(float v) {
    return finite(v) && v >= 0.0f;
}
bool moves_by_velocity(RigidBodyType type) {
    return type == RigidBodyType::Dynamic || type == RigidBodyType::KinematicVelocityBased;
}
bool kinematic(RigidBodyType type) {
    return type == RigidBodyType::KinematicPositionBased || type == RigidBodyType::KinematicVelocityBased;
}

}  // namespace

// A copy never shares the source's native body or its queued actions.
RigidBody::RigidBody(const RigidBody& other)
    : NodeKind(other),
      base(other.base),
      lin_vel(other.lin_vel),
      ang_vel(other.ang_vel),
      lin_damping(other.lin_damping),
      ang_damping(other.ang_damping),
      body_type(other.body_type),
      mass(other.mass),
      rotation_locked(other.rotation_locked),
      translation_locked(other.translation_locked),
      ccd_enabled(other.ccd_enabled),
      can_sleep(other.can_sleep),
      dominance(other.dominance),
      gravity_scale(other.gravity_scale),
      reset_forces_pending(other.reset_forces_pending),
      sleeping(other.sleeping) {}

RigidBody& RigidBody::operator=(const RigidBody& other) {
    if (this != &other) *this = RigidBody(other);
    return *this;
}

node::GraphNodeConstructor RigidBody::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<RigidBody>("kelvane-impl");
    constructor.with_group("Physics 2D").with_variant("Rigid Body", [] {
        return node::Node(RigidBody(base::BaseBuilder().with_name("Rigid Body 2D").build_base()));
    });
    return constructor;
}

node::VisitResult RigidBody::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(lin_vel, "LinVel", visitor); !r) return r;
    if (auto r = kv::visit(ang_vel, "AngVel", visitor); !r) return r;
    if (auto r = kv::visit(lin_damping, "LinDamping", visitor); !r) return r;
    if (auto r = kv::visit(ang_damping, "AngDamping", visitor); !r) return r;
    if (auto r = kv::visit(body_type, "BodyType", visitor); !r) return r;
    if (auto r = kv::visit(mass, "Mass", visitor); !r) return r;
    if (auto r = kv::visit(rotation_locked, "RotationLocked", visitor); !r) return r;
    if (auto r = kv::visit(translation_locked, "TranslationLocked", visitor); !r) return r;
    if (auto r = kv::visit(ccd_enabled, "CcdEnabled", visitor); !r) return r;
    if (auto r = kv::visit(can_sleep, "CanSleep", visitor); !r) return r;
    if (auto r = kv::visit(dominance, "Dominance", visitor); !r) return r;
    return kv::visit(gravity_scale, "GravityScale", visitor);
}

void RigidBody::on_removed_from_graph(graph::Graph& graph) {
    graph.physics2d.bodies().remove(native_body);
    native_body = np::RigidBodyHandle::invalid();
    Log::writeln(MessageKind::Information,
                 "Native rigid body was removed for node: " + base.name().to_string());
}

void RigidBody::create_body(node::NodeHandle self_handle, np::RigidBodySet& bodies) {
    const np::Pose2 pose = np::pose_from_global_transform(base.global_transform);
    np::RigidBodyDesc desc;
    desc.body_type = body_type.get();
    desc.translation = pose.translation;
    desc.angle = pose.angle;
    desc.can_sleep = can_sleep.get();
    desc.ccd_enabled = ccd_enabled.get();
    desc.translation_locked = translation_locked.get();
    desc.rotation_locked = rotation_locked.get();
    desc.user_data = np::UserData::of_handle({self_handle.index, self_handle.generation});
    // A refused value is left out and its flag cleared: it is reported once
    // and not tried again until it changes.
    auto take = [this](auto& variable, auto& into, bool ok, std::string_view field) {
        if (applicable(ok, field)) {
            into = variable.get();
        } else {
            variable.try_sync();
        }
    };
    take(lin_vel, desc.lin_vel, finite(lin_vel.get()), "lin_vel");
    take(ang_vel, desc.ang_vel, finite(ang_vel.get()), "ang_vel");
    take(mass, desc.additional_mass, non_negative(mass.get()), "mass");
    take(lin_damping, desc.lin_damping, non_negative(lin_damping.get()), "lin_damping");
    take(ang_damping, desc.ang_damping, non_negative(ang_damping.get()), "ang_damping");
    take(gravity_scale, desc.gravity_scale, finite(gravity_scale.get()), "gravity_scale");
    native_body = bodies.insert(desc);
    Log::writeln(MessageKind::Information,
                 "Native rigid body was created for node " + base.name().to_string());
}

void RigidBody::push_properties(np::RigidBodyView& body) {
    if (const RigidBodyType* type = body_type.try_sync()) body.set_body_type(*type);
    const RigidBodyType type = body.body_type();
    if (const glm::vec2* v = lin_vel.try_sync(); v && applicable(finite(*v), "lin_vel")) {
        if (*v != body.lin_vel() && moves_by_velocity(type)) {
            body.set_lin_vel(*v);
            body.wake_up();
        }
    }
    if (const float* w = ang_vel.try_sync(); w && applicable(finite(*w), "ang_vel")) {
        if (*w != body.ang_vel() && moves_by_velocity(type)) {
            body.set_ang_vel(*w);
            body.wake_up();
        }
    }
    if (const float* m = mass.try_sync(); m && applicable(non_negative(*m), "mass")) {
        if (*m != body.additional_mass()) {
            body.set_additional_mass(*m);
            if (type != RigidBodyType::Static) body.wake_up();
        }
    }
    if (const float* d = lin_damping.try_sync(); d && applicable(non_negative(*d), "lin_damping"))
        body.set_lin_damping(*d);
    if (const float* d = ang_damping.try_sync(); d && applicable(non_negative(*d), "ang_damping"))
        body.set_ang_damping(*d);
    if (const bool* ccd = ccd_enabled.try_sync()) body.set_ccd_enabled(*ccd);
    if (const bool* sleep = can_sleep.try_sync()) body.set_can_sleep(*sleep);
    if (const bool* locked = translation_locked.try_sync(); locked && *locked != body.translation_locked())
        body.set_translation_locked(*locked);
    if (const bool* locked = rotation_locked.try_sync(); locked && *locked != body.rotation_locked())
        body.set_rotation_locked(*locked);
    dominance.try_sync();  // no counterpart in Box2D
    if (const float* g = gravity_scale.try_sync(); g && applicable(finite(*g), "gravity_scale")) {
        if (*g != body.gravity_scale()) body.set_gravity_scale(*g);
    }
}

void RigidBody::apply(const BodyAction& action, np::RigidBodyView& body) {
    const bool dynamic = body.body_type() == RigidBodyType::Dynamic;
    const bool moved_by_pose = kinematic(body.body_type());
    struct Apply {
        RigidBody& node;
        np::RigidBodyView& body;
        bool dynamic;
        bool moved_by_pose;
        void operator()(const action::AddForce& a) const {
            node.reset_forces_pending = true;
            if (dynamic && a.force != glm::vec2(0.0f)) body.add_force(a.force);
        }
        void operator()(const action::AddTorque& a) const {
            node.reset_forces_pending = true;
            if (dynamic && a.torque != 0.0f) body.add_torque(a.torque);
        }
        void operator()(const action::AddForceAtPoint& a) const {
            node.reset_forces_pending = true;
            if (dynamic && a.force != glm::vec2(0.0f)) body.add_force_at_point(a.force, a.point);
        }
        void operator()(const action::ApplyImpulse& a) const {
            if (dynamic && a.impulse != glm::vec2(0.0f)) body.apply_impulse(a.impulse);
        }
        void operator()(const action::ApplyTorqueImpulse& a) const {
            if (dynamic && a.impulse != 0.0f) body.apply_torque_impulse(a.impulse);
        }
        void operator()(const action::ApplyImpulseAtPoint& a) const {
            if (dynamic && a.impulse != glm::vec2(0.0f)) body.apply_impulse_at_point(a.impulse, a.point);
        }
        void operator()(const action::WakeUp&) const { body.wake_up(); }
        void operator()(const action::SetNextTranslation& a) const {
            if (moved_by_pose) body.set_next_position(a.translation, body.next_angle());
        }
        void operator()(const action::SetNextRotation& a) const {
            if (moved_by_pose) body.set_next_position(body.next_translation(), a.angle);
        }
        void operator()(const action::SetNextPosition& a) const {
            if (moved_by_pose) body.set_next_position(a.translation, a.angle);
        }
    };
    std::visit(Apply{*this, body, dynamic, moved_by_pose}, action);
}

bool RigidBody::properties_need_sync() const {
    return lin_vel.need_sync() || ang_vel.need_sync() || lin_damping.need_sync() || ang_damping.need_sync() ||
           body_type.need_sync() || mass.need_sync() || rotation_locked.need_sync() ||
           translation_locked.need_sync() || ccd_enabled.need_sync() || can_sleep.need_sync() ||
           dominance.need_sync() || gravity_scale.need_sync();
}

bool RigidBody::sync_settled() const {
    return base.global_enabled && native_body != np::RigidBodyHandle::invalid() && !properties_need_sync() &&
           !reset_forces_pending && !pending_actions.may_hold_actions();
}

void RigidBody::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    np::RigidBodySet bodies = context.physics2d.bodies();
    if (!base.global_enabled) {
        bodies.remove(native_body);
        native_body = np::RigidBodyHandle::invalid();
        return;
    }
    if (native_body == np::RigidBodyHandle::invalid()) {
        create_body(self_handle, bodies);
        return;
    }
    if (!properties_need_sync() && !reset_forces_pending && !pending_actions.may_hold_actions()) return;
    std::optional<np::RigidBodyView> body = bodies.modify(native_body);
    if (!body) return;  // a stale handle is never repaired here; the actions wait
    ActionQueue::Guard queue = pending_actions.lock();
    push_properties(*body);
    // Box2D clears every body's accumulated force and torque after each
    // step, so a force queued at the last sync acted once and is gone.
    reset_forces_pending = false;
    while (!queue->empty()) {
        apply(queue->front(), *body);
        queue->pop_front();
    }
}

void RigidBody::on_global_transform_changed(const glm::mat4& new_global_transform,
                                            graph::NodeSyncContext& context) {
    bool near = true;
    for (int c = 0; c < 4 && near; ++c) {
        for (int r = 0; r < 4 && near; ++r) {
            near = std::abs(new_global_transform[c][r] - base.global_transform[c][r]) <= 0.001f;
        }
    }
    if (near) return;
    std::optional<np::RigidBodyView> body = context.physics2d.bodies().modify(native_body);
    if (!body) return;
    const np::Pose2 pose = np::pose_from_global_transform(new_global_transform);
    if (body->translation() == pose.translation && body->angle() == pose.angle) return;
    // A teleport neither wakes the body nor changes its velocities.
    body->set_position(pose.translation, pose.angle);
}

void RigidBody::update(graph::NodeUpdateContext& context) {
    glm::mat4 parent_global(1.0f);
    if (auto parent = context.nodes.try_borrow(base.parent))
        parent_global = (*parent)->base().global_transform;
    if (!context.physics2d.enabled.get()) return;
    std::optional<const np::RigidBodyView> body = context.physics2d.bodies().get(native_body);
    if (!body || body->body_type() == RigidBodyType::Static) return;
    const glm::mat4 inverse_parent =
        glm::determinant(parent_global) != 0.0f ? glm::inverse(parent_global) : glm::mat4(1.0f);
    const glm::vec2 t = body->translation();
    const glm::mat4 pose = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(t, 0.0f)), body->angle(),
                                       glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 local = inverse_parent * pose;
    transform::Transform& transform = base.local_transform_mut();
    const glm::vec3 current_position = transform.local_position().get();
    const glm::vec3 position(local[3][0], local[3][1], current_position.z);
    const glm::quat rotation =
        glm::normalize(glm::quat_cast(graph::physics::extract_rotation(glm::mat3(local)).rotation));
    const glm::quat current = transform.local_rotation().get();
    const bool moved = position.x != current_position.x || position.y != current_position.y;
    if (moved) transform.set_local_position(position);
    if (moved || (rotation != current && rotation != -current)) transform.set_local_rotation(rotation);
    lin_vel.get_value_mut_silent() = body->lin_vel();
    ang_vel.get_value_mut_silent() = body->ang_vel();
    sleeping = body->is_sleeping();
}

std::expected<void, std::string> RigidBody::validate(const Scene& scene) const {
    for (node::NodeHandle child : base.children) {
        auto found = scene.graph.try_borrow(child);
        if (!found) continue;
        const auto* collider = (*found)->cast<collider::Collider>();
        if (collider == nullptr) continue;
        if (collider::cannot_be_dynamic(collider->shape.get()) && body_type.get() == RigidBodyType::Dynamic) {
            return std::unexpected(
                "The 2D rigid body is marked as dynamic, but uses the collider that cannot be dynamic. "
                "Consider making the rigid body static.");
        }
        return {};
    }
    return std::unexpected(
        "The 2D rigid body must have at least one 2D collider as a direct child node to work "
        "correctly!");
}

}  // namespace kelvane_impl::scene::dim2::rigidbody

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::rigidbody::RigidBody>;
