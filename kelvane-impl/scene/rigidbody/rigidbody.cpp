#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::scene::rigidbody {

namespace kv = kelvane_core::visitor;
namespace np = graph::physics;

namespace {

glm::quat rotation_of(const glm::mat4& m) {
    return glm::normalize(glm::quat_cast(np::extract_rotation(glm::mat3(m)).rotation));
}

bool invertible(const glm::mat4& m) {
    return glm::determinant(m) != 0.0f;
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool non_negative(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

}  // namespace

// A copy never shares the source's native body.
RigidBody::RigidBody(const RigidBody& other)
    : NodeKind(other),
      base(other.base),
      lin_vel(other.lin_vel),
      ang_vel(other.ang_vel),
      lin_damping(other.lin_damping),
      ang_damping(other.ang_damping),
      body_type(other.body_type),
      mass(other.mass),
      x_rotation_locked(other.x_rotation_locked),
      y_rotation_locked(other.y_rotation_locked),
      z_rotation_locked(other.z_rotation_locked),
      translation_locked(other.translation_locked),
      ccd_enabled(other.ccd_enabled),
      can_sleep(other.can_sleep),
      dominance(other.dominance),
      gravity_scale(other.gravity_scale),
      sleeping(other.sleeping),
      reset_forces(other.reset_forces) {}

RigidBody& RigidBody::operator=(const RigidBody& other) {
    if (this != &other) *this = RigidBody(other);
    return *this;
}

node::GraphNodeConstructor RigidBody::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<RigidBody>("kelvane-impl");
    constructor.with_group("Physics").with_variant("Rigid Body", [] {
        return node::Node(RigidBody(base::BaseBuilder().with_name("Rigid Body").build_base()));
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
    if (auto r = kv::visit(x_rotation_locked, "XRotationLocked", visitor); !r) return r;
    if (auto r = kv::visit(y_rotation_locked, "YRotationLocked", visitor); !r) return r;
    if (auto r = kv::visit(z_rotation_locked, "ZRotationLocked", visitor); !r) return r;
    if (auto r = kv::visit(translation_locked, "TranslationLocked", visitor); !r) return r;
    if (auto r = kv::visit(ccd_enabled, "CcdEnabled", visitor); !r) return r;
    if (auto r = kv::visit(can_sleep, "CanSleep", visitor); !r) return r;
    if (auto r = kv::visit(dominance, "Dominance", visitor); !r) return r;
    return kv::visit(gravity_scale, "GravityScale", visitor);
}

void RigidBody::on_removed_from_graph(graph::Graph& graph) {
    graph.physics.bodies().remove(native);
    native = np::RigidBodyHandle::invalid();
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native rigid body was removed for node: " + base.name().to_string());
}

void RigidBody::create_body(node::NodeHandle self_handle, np::RigidBodySet& bodies) {
    np::RigidBodyDesc desc;
    desc.body_type = body_type.get();
    desc.translation = glm::vec3(base.global_transform[3]);
    desc.rotation = rotation_of(base.global_transform);
    desc.can_sleep = can_sleep.get();
    desc.ccd_enabled = ccd_enabled.get();
    desc.translation_locked = translation_locked.get();
    desc.rotation_locked =
        glm::bvec3(x_rotation_locked.get(), y_rotation_locked.get(), z_rotation_locked.get());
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
    take(gravity_scale, desc.gravity_scale, std::isfinite(gravity_scale.get()), "gravity_scale");
    native = bodies.insert(desc);
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                    "Native rigid body was created for node " + base.name().to_string());
}

void RigidBody::push_properties(np::RigidBodyView& body) {
    if (const RigidBodyType* type = body_type.try_sync(); type && *type != body.body_type())
        body.set_body_type(*type);
    const bool moves_by_velocity = body.body_type() == RigidBodyType::Dynamic ||
                                   body.body_type() == RigidBodyType::KinematicVelocityBased;
    if (const glm::vec3* v = lin_vel.try_sync(); v && applicable(finite(*v), "lin_vel")) {
        if (*v != body.lin_vel() && moves_by_velocity) {
            body.set_lin_vel(*v);
            body.wake_up();
        }
    }
    if (const glm::vec3* w = ang_vel.try_sync(); w && applicable(finite(*w), "ang_vel")) {
        if (*w != body.ang_vel() && moves_by_velocity) {
            body.set_ang_vel(*w);
            body.wake_up();
        }
    }
    if (const float* m = mass.try_sync(); m && applicable(non_negative(*m), "mass"))
        body.set_additional_mass(*m);
    const float* linear = lin_damping.try_sync();
    const float* angular = ang_damping.try_sync();
    if (linear != nullptr || angular != nullptr) {
        const bool linear_ok = linear != nullptr && applicable(non_negative(*linear), "lin_damping");
        const bool angular_ok = angular != nullptr && applicable(non_negative(*angular), "ang_damping");
        body.set_damping(linear_ok ? *linear : body.lin_damping(),
                         angular_ok ? *angular : body.ang_damping());
    }
    if (const bool* ccd = ccd_enabled.try_sync()) body.set_ccd_enabled(*ccd);
    if (const bool* sleep = can_sleep.try_sync()) body.set_can_sleep(*sleep);
    if (const bool* locked = translation_locked.try_sync(); locked && *locked != body.translation_locked())
        body.set_translation_locked(*locked);
    const bool x = x_rotation_locked.try_sync() != nullptr;
    const bool y = y_rotation_locked.try_sync() != nullptr;
    const bool z = z_rotation_locked.try_sync() != nullptr;
    const glm::bvec3 locks(x_rotation_locked.get(), y_rotation_locked.get(), z_rotation_locked.get());
    if ((x || y || z) && locks != body.rotation_locked()) body.set_rotation_locked(locks);
    dominance.try_sync();  // no counterpart in Bullet
    if (const float* g = gravity_scale.try_sync(); g && applicable(std::isfinite(*g), "gravity_scale")) {
        if (*g != body.gravity_scale()) body.set_gravity_scale(*g);
    }
}

void RigidBody::apply(const RigidBodyAction& queued, np::RigidBodyView& body) {
    const bool dynamic = body.body_type() == RigidBodyType::Dynamic;
    const bool kinematic = body.body_type() == RigidBodyType::KinematicPositionBased ||
                           body.body_type() == RigidBodyType::KinematicVelocityBased;
    const glm::vec3 zero(0.0f);
    struct Apply {
        RigidBody& node;
        np::RigidBodyView& body;
        bool dynamic;
        bool kinematic;
        glm::vec3 zero;
        void operator()(const action::Force& a) const {
            node.reset_forces = true;
            if (dynamic && a.force != zero) body.add_force(a.force);
        }
        void operator()(const action::Torque& a) const {
            node.reset_forces = true;
            if (dynamic && a.torque != zero) body.add_torque(a.torque);
        }
        void operator()(const action::ForceAtPoint& a) const {
            node.reset_forces = true;
            if (dynamic && a.force != zero) body.add_force_at_point(a.force, a.point);
        }
        void operator()(const action::Impulse& a) const {
            if (dynamic && a.impulse != zero) body.apply_impulse(a.impulse);
        }
        void operator()(const action::TorqueImpulse& a) const {
            if (dynamic && a.impulse != zero) body.apply_torque_impulse(a.impulse);
        }
        void operator()(const action::ImpulseAtPoint& a) const {
            if (dynamic && a.impulse != zero) body.apply_impulse_at_point(a.impulse, a.point);
        }
        void operator()(const action::WakeUp&) const { body.wake_up(); }
        void operator()(const action::NextTranslation& a) const {
            if (kinematic) body.set_next_position(a.translation, body.next_rotation());
        }
        void operator()(const action::NextRotation& a) const {
            if (kinematic) body.set_next_position(body.next_translation(), a.rotation);
        }
        void operator()(const action::NextPosition& a) const {
            if (kinematic) body.set_next_position(a.translation, a.rotation);
        }
    };
    std::visit(Apply{*this, body, dynamic, kinematic, zero}, queued);
}

bool RigidBody::properties_need_sync() const {
    return lin_vel.need_sync() || ang_vel.need_sync() || lin_damping.need_sync() || ang_damping.need_sync() ||
           body_type.need_sync() || mass.need_sync() || gravity_scale.need_sync() ||
           x_rotation_locked.need_sync() || y_rotation_locked.need_sync() || z_rotation_locked.need_sync() ||
           translation_locked.need_sync() || ccd_enabled.need_sync() || can_sleep.need_sync() ||
           dominance.need_sync();
}

bool RigidBody::sync_settled() const {
    return base.global_enabled && native != np::RigidBodyHandle::invalid() && !properties_need_sync() &&
           !reset_forces && !actions.may_hold_actions();
}

void RigidBody::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    np::RigidBodySet bodies = context.physics.bodies();
    if (!base.global_enabled) {
        bodies.remove(native);
        native = np::RigidBodyHandle::invalid();
        return;
    }
    if (native == np::RigidBodyHandle::invalid()) {
        create_body(self_handle, bodies);
        return;
    }
    if (!properties_need_sync() && !reset_forces && !actions.may_hold_actions()) return;
    std::optional<np::RigidBodyView> body = bodies.modify(native);
    if (!body) return;  // a stale handle is never repaired here; the actions wait
    auto queue = actions.lock();
    push_properties(*body);
    // Bullet clears every body's accumulated force and torque after each
    // step, so a force queued at the last sync acted once and is gone.
    reset_forces = false;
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
    np::RigidBodySet bodies = context.physics.bodies();
    std::optional<np::RigidBodyView> body = bodies.modify(native);
    if (!body) return;
    const glm::vec3 translation(new_global_transform[3]);
    const glm::quat rotation = rotation_of(new_global_transform);
    if (body->translation() == translation && body->rotation() == rotation) return;
    // A teleport neither wakes the body nor changes its velocities.
    body->set_position(translation, rotation);
}

void RigidBody::update(graph::NodeUpdateContext& context) {
    glm::mat4 parent_global(1.0f);
    if (auto parent = context.nodes.try_borrow(base.parent))
        parent_global = (*parent)->base().global_transform;
    if (!context.physics.enabled.get()) return;
    std::optional<const np::RigidBodyView> body = context.physics.bodies().get(native);
    if (!body || body->body_type() == RigidBodyType::Static) return;
    const glm::mat4 inverse_parent =
        invertible(parent_global) ? glm::inverse(parent_global) : glm::mat4(1.0f);
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), body->translation()) *
                           glm::mat4_cast(glm::normalize(body->rotation()));
    const glm::mat4 local = inverse_parent * pose;
    const glm::vec3 position(local[3]);
    const glm::quat rotation = rotation_of(local);
    transform::Transform& transform = base.local_transform_mut();
    const glm::quat current = transform.local_rotation().get();
    const bool moved = position != transform.local_position().get();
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
        const bool static_only = std::holds_alternative<collider::TrimeshShape>(collider->shape.get()) ||
                                 std::holds_alternative<collider::HeightfieldShape>(collider->shape.get());
        if (static_only && body_type.get() == RigidBodyType::Dynamic) {
            return std::unexpected(
                "The 3D rigid body is marked as dynamic, but uses the collider that cannot be dynamic. "
                "Consider making the rigid body static.");
        }
        return {};
    }
    return std::unexpected(
        "The 3D rigid body must have at least one 3D collider as a direct child node to work "
        "correctly!");
}

}  // namespace kelvane_impl::scene::rigidbody

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::rigidbody::RigidBody>;
