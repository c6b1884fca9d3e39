#include "kelvane-impl/scene/ragdoll/ragdoll.hpp"

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/pool/multi_borrow.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

namespace kelvane_impl::scene::ragdoll {

namespace kv = kelvane_core::visitor;
namespace np = graph::physics;
using kelvane_core::pool::PoolError;
using kelvane_core::pool::PoolErrorKind;
using rigidbody::RigidBody;
using RigidBodyType = np::RigidBodyType;

namespace {

glm::quat rotation_of(const glm::mat4& m) {
    return glm::normalize(glm::quat_cast(np::extract_rotation(glm::mat3(m)).rotation));
}

// The inverse of `m`, or `fallback` when it has none.
glm::mat4 inverse_or(const glm::mat4& m, const glm::mat4& fallback) {
    return glm::determinant(m) != 0.0f ? glm::inverse(m) : fallback;
}

void log_failure(const PoolError& error) {
    kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error,
                                    "Operation failed! Reason: " + error.text());
}

struct Velocities {
    glm::vec3 linear;
    glm::vec3 angular;
};

// What one limb's treatment needs beside the limb.
struct Walk {
    graph::NodeUpdateContext& context;
    const glm::mat4& ragdoll_global;
    bool active;
    bool deactivate_colliders;
    std::optional<Velocities> handed;

    std::expected<void, PoolError> operator()(const Limb& limb) const {
        {
            kelvane_core::pool::MultiBorrowContext borrows(context.nodes);
            auto body_node = borrows.try_get_mut(limb.physical_bone);
            if (!body_node) return std::unexpected(body_node.error());
            RigidBody* body = (*body_node)->cast_mut<RigidBody>();
            if (body == nullptr)
                return std::unexpected(PoolError::about(PoolErrorKind::WrongType, limb.physical_bone));
            if (deactivate_colliders) {
                for (node::NodeHandle child : body->base.children) {
                    auto child_node = borrows.try_get_mut(child);
                    if (!child_node) continue;
                    if (auto* collider = (*child_node)->cast_mut<collider::Collider>()) {
                        collider->is_sensor.set_value_and_mark(!active);
                    }
                }
            }
            if (active) {
                if (auto r = follow_body(limb, *body, borrows); !r) return r;
            } else {
                if (auto r = follow_bone(limb, *body, borrows); !r) return r;
            }
        }
        if (active) {
            // Limbs further down read this bone's new pose.
            graph::Graph::update_global_transform_recursively(context.nodes, context.sound_context,
                                                              context.physics, context.physics2d, limb.bone);
            graph::Graph::update_enabled_flag_recursively(context.nodes, limb.bone);
            graph::Graph::update_visibility_recursively(context.nodes, limb.bone);
        }
        return {};
    }

    // Active: the body is simulated and the bone is placed where it is.
    template <class Borrows>
    std::expected<void, PoolError> follow_body(const Limb& limb, RigidBody& body, Borrows& borrows) const {
        if (handed) {
            body.lin_vel.set_value_and_mark(handed->linear);
            body.ang_vel.set_value_and_mark(handed->angular);
        }
        if (body.body_type.get() != RigidBodyType::Dynamic)
            body.body_type.set_value_and_mark(RigidBodyType::Dynamic);
        node::NodeHandle parent;
        {
            auto bone = borrows.try_get(limb.bone);
            if (!bone) return std::unexpected(bone.error());
            parent = (*bone)->base().parent;
        }
        glm::mat4 inverse_parent(1.0f);
        if (auto parent_node = borrows.try_get(parent)) {
            inverse_parent = inverse_or((*parent_node)->base().global_transform, glm::mat4(1.0f));
        }
        const glm::mat4 local = inverse_parent * body.base.global_transform;
        auto bone = borrows.try_get_mut(limb.bone);
        if (!bone) return std::unexpected(bone.error());
        transform::Transform& transform = (*bone)->base_mut().local_transform_mut();
        transform.set_local_position(glm::vec3(local[3]));
        transform.set_pre_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        transform.set_post_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        transform.set_local_rotation(rotation_of(local));
        return {};
    }

    // Inactive: the body is kinematic and carried to the bone's pose, in the
    // ragdoll node's frame.
    template <class Borrows>
    std::expected<void, PoolError> follow_bone(const Limb& limb, RigidBody& body, Borrows& borrows) const {
        body.body_type.set_value_and_mark(RigidBodyType::KinematicPositionBased);
        body.lin_vel.set_value_and_mark(glm::vec3(0.0f));
        body.ang_vel.set_value_and_mark(glm::vec3(0.0f));
        auto bone = borrows.try_get(limb.bone);
        if (!bone) return std::unexpected(bone.error());
        const glm::mat4 pose = inverse_or(ragdoll_global, glm::mat4(0.0f)) * (*bone)->base().global_transform;
        transform::Transform& transform = body.base.local_transform_mut();
        transform.set_local_position(glm::vec3(pose[3]));
        transform.set_local_rotation(rotation_of(pose));
        return {};
    }
};

}  // namespace

kv::VisitResult Limb::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(bone, "Bone", visitor); !r) return r;
    if (auto r = kv::visit(physical_bone, "PhysicalBone", visitor); !r) return r;
    return kv::visit(children, "Children", visitor);
}

Ragdoll::Ragdoll() : base(base::BaseBuilder().with_name("Ragdoll").build_base()) {}

node::GraphNodeConstructor Ragdoll::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<Ragdoll>("kelvane-impl");
    constructor.with_group("Physics").with_variant("Ragdoll", [] { return node::Node(Ragdoll()); });
    return constructor;
}

node::VisitResult Ragdoll::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    // Each field on its own: one that cannot be read keeps its value and
    // the others are still visited.
    (void)base.visit("Base", visitor);
    (void)kv::visit(character_rigid_body, "CharacterRigidBody", visitor);
    (void)kv::visit(is_active, "IsActive", visitor);
    (void)kv::visit(root_limb, "RootLimb", visitor);
    (void)kv::visit(deactivate_colliders, "DeactivateColliders", visitor);
    (void)kv::visit(prev_enabled, "PrevEnabled", visitor);
    return {};
}

void Ragdoll::update(graph::NodeUpdateContext& context) {
    std::optional<Velocities> handed;
    if (is_active.get() && !prev_enabled) {
        if (auto found = context.nodes.try_borrow(character_rigid_body.get())) {
            if (const auto* character = (*found)->cast<RigidBody>()) {
                handed = Velocities{character->lin_vel.get(), character->ang_vel.get()};
            }
        }
    }
    prev_enabled = is_active.get();
    const Walk walk{context, base.global_transform, is_active.get(), deactivate_colliders.get(), handed};
    if (auto r = root_limb.get().iterate_recursive(walk); !r) log_failure(r.error());

    auto root_bone = context.nodes.try_borrow(root_limb.get().bone);
    auto character_node = context.nodes.try_borrow_mut(character_rigid_body.get());
    if (!root_bone || !character_node) return;
    auto* character = (*character_node)->cast_mut<RigidBody>();
    if (character == nullptr) return;
    const glm::vec3 root_position((*root_bone)->base().global_transform[3]);
    if (is_active.get()) {
        character->lin_vel.set_value_and_mark(glm::vec3(0.0f));
        character->ang_vel.set_value_and_mark(glm::vec3(0.0f));
        character->base.local_transform_mut().set_local_position(root_position);
    }
    character->body_type.set_value_and_mark(is_active.get() ? RigidBodyType::KinematicPositionBased
                                                            : RigidBodyType::Dynamic);
}

}  // namespace kelvane_impl::scene::ragdoll

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::ragdoll::Ragdoll>;
