#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"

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
      sleeping(other.sleeping) {}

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

void RigidBody::sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) {
    np::RigidBodySet bodies = context.physics.bodies();
    if (!base.global_enabled) {
        bodies.remove(native);
        native = np::RigidBodyHandle::invalid();
        return;
    }
    if (native == np::RigidBodyHandle::invalid()) {
        np::RigidBodyDesc desc;
        desc.body_type = body_type.get();
        desc.translation = glm::vec3(base.global_transform[3]);
        desc.rotation = rotation_of(base.global_transform);
        desc.lin_vel = lin_vel.get();
        desc.ang_vel = ang_vel.get();
        desc.additional_mass = mass.get();
        desc.lin_damping = lin_damping.get();
        desc.ang_damping = ang_damping.get();
        desc.gravity_scale = gravity_scale.get();
        desc.can_sleep = can_sleep.get();
        desc.user_data = np::UserData::of_handle({self_handle.index, self_handle.generation});
        native = bodies.insert(desc);
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Information,
                                        "Native rigid body was created for node " + base.name().to_string());
        return;
    }
    const bool changed = lin_vel.need_sync() || ang_vel.need_sync() || lin_damping.need_sync() ||
                         ang_damping.need_sync() || body_type.need_sync() || mass.need_sync() ||
                         gravity_scale.need_sync() || x_rotation_locked.need_sync() ||
                         y_rotation_locked.need_sync() || z_rotation_locked.need_sync() ||
                         translation_locked.need_sync() || ccd_enabled.need_sync() || can_sleep.need_sync() ||
                         dominance.need_sync();
    if (!changed) return;
    std::optional<np::RigidBodyView> body = bodies.get_mut(native);
    if (!body) return;  // a stale handle is never repaired here
    const bool moves_by_velocity = body->body_type() == RigidBodyType::Dynamic ||
                                   body->body_type() == RigidBodyType::KinematicVelocityBased;
    if (const glm::vec3* v = lin_vel.try_sync(); v && moves_by_velocity) body->set_lin_vel(*v);
    if (const glm::vec3* v = ang_vel.try_sync(); v && moves_by_velocity) body->set_ang_vel(*v);
    if (const float* m = mass.try_sync()) body->set_additional_mass(*m);
    const bool damping_a = lin_damping.try_sync() != nullptr;
    const bool damping_b = ang_damping.try_sync() != nullptr;
    if (damping_a || damping_b) body->set_damping(lin_damping.get(), ang_damping.get());
    if (const float* g = gravity_scale.try_sync()) body->set_gravity_scale(*g);
    // Not yet pushed to Bullet; their flags are cleared so the body is not
    // looked up every frame.
    body_type.try_sync();
    x_rotation_locked.try_sync();
    y_rotation_locked.try_sync();
    z_rotation_locked.try_sync();
    translation_locked.try_sync();
    ccd_enabled.try_sync();
    can_sleep.try_sync();
    dominance.try_sync();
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
    std::optional<const np::RigidBodyView> seen = bodies.get(native);
    if (!seen) return;
    const glm::vec3 translation(new_global_transform[3]);
    const glm::quat rotation = rotation_of(new_global_transform);
    if (seen->translation() == translation && seen->rotation() == rotation) return;
    // A teleport neither wakes the body nor changes its velocities.
    np::RigidBodyView body = *seen;
    body.set_position(translation, rotation);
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

}  // namespace kelvane_impl::scene::rigidbody
