#pragma once
// Hands a skinned character's skeleton between its animation and a set of
// rigid bodies. Each `Limb` pairs a bone (any node a skinned mesh uses as a
// bone) with a physical bone (a 3D rigid body); limbs form a tree from the
// root limb, usually the hips.
//
// Every update the ragdoll runs one of two modes, read anew each frame:
// - inactive: each limb body is `KinematicPositionBased` with zero
//   velocities and follows its bone, its local transform being the bone's
//   pose in the ragdoll node's frame (the bodies are meant to sit under the
//   ragdoll node); with `deactivate_colliders` its colliders are sensors;
// - active: each limb body is `Dynamic` (and its colliders solid) and each
//   bone follows its body: its local transform becomes its parent's inverse
//   global transform times its body's global transform, with identity pre-
//   and post-rotation, and its subtree's global transforms are updated at
//   once, so a child limb reads its parent bone's new pose.
// On the frame it becomes active every limb body takes the character body's
// velocities. While active the character body is kinematic, still, and
// placed at the root bone's position; while inactive it is `Dynamic`.
//
// A limb whose physical bone is not a live rigid body stops the walk for
// the frame (the limbs after it in pre-order are skipped) and the log gets
// "Operation failed! Reason: " with the pool's text; the character body is
// still handled. Nodes are borrowed only for the length of one limb.
//
// Saved form: region with "Base", "CharacterRigidBody", "IsActive",
// "RootLimb", "DeactivateColliders" (inheritable) and "PrevEnabled"; a
// field that cannot be read or written keeps its value and the others go
// on. A limb: "Bone", "PhysicalBone", "Children" ("Length", "Item0"...).

#include <expected>
#include <string_view>
#include <vector>

#include "kelvane-core/pool/pool_error.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::ragdoll {

using kelvane_core::variable::InheritableVariable;

struct Limb {
    node::NodeHandle bone;
    node::NodeHandle physical_bone;
    std::vector<Limb> children;

    bool operator==(const Limb&) const = default;

    // `f` on this limb, then on each child's subtree in order (pre-order);
    // the first error stops the walk and is handed back.
    template <class F>
    std::expected<void, kelvane_core::pool::PoolError> iterate_recursive(F&& f) const {
        if (auto r = f(*this); !r) return r;
        for (const Limb& child : children) {
            if (auto r = child.iterate_recursive(f); !r) return r;
        }
        return {};
    }

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

class Ragdoll : public node::NodeKind<Ragdoll> {
public:
    Ragdoll();
    explicit Ragdoll(base::Base b) : base(std::move(b)) {}

    base::Base base;
    InheritableVariable<node::NodeHandle> character_rigid_body{node::NodeHandle()};
    InheritableVariable<bool> is_active{true};
    InheritableVariable<Limb> root_limb{Limb{}};
    InheritableVariable<bool> deactivate_colliders{false};
    // `is_active` as of the last update: the frame it turns true on hands
    // the velocities over.
    bool prev_enabled = true;

    // f4441683-dcef-472d-9d7d-4adca4579107
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xf4, 0x44, 0x16, 0x83, 0xdc, 0xef, 0x47, 0x2d, 0x9d, 0x7d, 0x4a, 0xdc, 0xa4, 0x57, 0x91, 0x07}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics"; one variant, "Ragdoll".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "ragdoll::Ragdoll"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;
    void update(graph::NodeUpdateContext& context) override;
};

KELVANE_REFLECT(
    Limb, "kelvane_impl::scene::ragdoll::Limb", "kelvane-impl",
    type_doc(" A part of ragdoll, that has a physical rigid body, a bone and zero or more children "
             "limbs. Multiple limbs together forms a ragdoll."),
    KELVANE_FIELD(bone, doc(" A handle of a scene node, that is used as a bone in some other scene "
                            "node (mesh).")),
    KELVANE_FIELD(physical_bone, doc(" A handle to a rigid body scene node.")),
    KELVANE_FIELD(children, doc(" A set of children limbs.")))

KELVANE_REFLECT(
    Ragdoll, "kelvane_impl::scene::ragdoll::Ragdoll", "kelvane-impl",
    type_doc(" Ragdoll is a set of rigid bodies linked with various joints, which can control a set "
             "of bones of a mesh. Ragdolls are used mostly for body physics."),
    derived_from<node::Node>, KELVANE_FIELD(base),
    KELVANE_FIELD(character_rigid_body,
                  doc(" A handle to a main rigid body of the character to which this ragdoll belongs "
                      "to. If set, the ragdoll will take control over the collider and will move it "
                      "together with the root limb.")),
    KELVANE_FIELD(is_active, doc(" A flag, that defines whether the ragdoll is active or not. Active "
                                 "ragdoll enables limb rigid bodies and takes control over "
                                 "`character_rigid_body` (if set).")),
    KELVANE_FIELD(root_limb, doc(" Root limb of the ragdoll. Usually it is hips of the body and rest "
                                 "of the limbs are forming the rest of the hierarchy.")),
    KELVANE_FIELD(deactivate_colliders))

}  // namespace kelvane_impl::scene::ragdoll

// The kind's node members are compiled once, in ragdoll.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::ragdoll::Ragdoll>;
