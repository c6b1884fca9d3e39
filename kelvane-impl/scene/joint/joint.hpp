#pragma once
// A link between two 3D rigid bodies: a ball, fixed, prismatic or revolute
// joint with optional limits and a motor, and a switch for contacts between
// the two bodies. It owns at most one native joint in the scene's 3D world.
//
// What callers may rely on:
// - The native joint exists once both bodies are rigid bodies with native
//   bodies; until then every sync tries again, silently (`validate` names
//   a body that is not a rigid body). Two handles naming one body make no
//   native joint.
// - Where the joint sits in each body (its local frames) is fixed when it
//   is first bound, kept while it is disabled, saved, and taken anew only
//   when the joint node itself moves by more than 0.001 in any element of
//   its world transform while `auto_rebind` is on. Moving the bodies never
//   rebinds it.
// - Changes reach the native joint at the next sync, in this order: the
//   bodies, the kind (which also drops the motor and turns contacts back
//   on, unless their own changes follow in the same sync), the motor (a
//   fixed joint refuses it: "Try to modify motor parameters for unsupported
//   joint type, this operation will be ignored.", once per change), the
//   contacts switch. A new native joint has no motor until `motor_params`
//   is set again.
// - A body re-targeted to a rigid body whose native body does not exist
//   yet leaves the native joint on its former body until the new one
//   exists; re-targeted onto the other body, the native joint goes.
// - A clone keeps the frames and gets a native joint of its own.
//
// Saved form: region with "Base", "Params", "MotorParams", "Body1",
// "Body2", "ContactsEnabled", "AutoRebind" (inheritable properties) and
// "LocalFrames" ("IsSome" and "Data"); a "LocalFrames" that cannot be read
// leaves the frames as they were and fails nothing.

#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/graph/physics/native_sets.hpp"
#include "kelvane-impl/scene/joint/params.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::joint {

using kelvane_core::variable::InheritableVariable;

class Joint : public node::NodeKind<Joint> {
public:
    Joint() = default;
    explicit Joint(base::Base b) : base(std::move(b)) {}
    Joint(const Joint& other);
    Joint& operator=(const Joint& other);
    Joint(Joint&&) = default;
    Joint& operator=(Joint&&) = default;

    base::Base base;
    InheritableVariable<JointParams> params{JointParams(BallJoint{})};
    InheritableVariable<JointMotorParams> motor_params{JointMotorParams{}};
    InheritableVariable<node::NodeHandle> body1{node::NodeHandle()};
    InheritableVariable<node::NodeHandle> body2{node::NodeHandle()};
    InheritableVariable<bool> contacts_enabled{true};
    InheritableVariable<bool> auto_rebind{true};

    std::optional<JointLocalFrames> local_frames;
    // The native joint, invalid while there is none.
    graph::physics::ImpulseJointHandle native = graph::physics::ImpulseJointHandle::invalid();

    // 439d48f5-e3a3-4255-aa08-353c1ca42e3b
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x43, 0x9d, 0x48, 0xf5, 0xe3, 0xa3, 0x42, 0x55, 0xaa, 0x08, 0x35, 0x3c, 0x1c, 0xa4, 0x2e, 0x3b}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics": "Revolute Joint", "Ball Joint", "Prismatic Joint",
    // "Fixed Joint".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "joint::Joint"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    void on_removed_from_graph(graph::Graph& graph) override;
    void sync_native(node::NodeHandle self_handle, graph::NodeSyncContext& context) override;
    void on_global_transform_changed(const glm::mat4& new_global_transform,
                                     graph::NodeSyncContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;
};

class JointBuilder {
public:
    explicit JointBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}
    JointBuilder&& with_params(JointParams value) && {
        params_ = std::move(value);
        return std::move(*this);
    }
    JointBuilder&& with_motor_params(JointMotorParams value) && {
        motor_params_ = value;
        return std::move(*this);
    }
    JointBuilder&& with_body1(node::NodeHandle value) && {
        body1_ = value;
        return std::move(*this);
    }
    JointBuilder&& with_body2(node::NodeHandle value) && {
        body2_ = value;
        return std::move(*this);
    }
    JointBuilder&& with_contacts_enabled(bool value) && {
        contacts_enabled_ = value;
        return std::move(*this);
    }
    JointBuilder&& with_auto_rebind(bool value) && {
        auto_rebind_ = value;
        return std::move(*this);
    }
    Joint build_joint() &&;
    node::Node build_node() &&;

private:
    base::BaseBuilder base_builder_;
    JointParams params_ = BallJoint{};
    JointMotorParams motor_params_;
    node::NodeHandle body1_;
    node::NodeHandle body2_;
    bool contacts_enabled_ = true;
    bool auto_rebind_ = true;
};

KELVANE_REFLECT(Joint, "kelvane_impl::scene::joint::Joint", "kelvane-impl", derived_from<node::Node>,
                KELVANE_FIELD(base), KELVANE_FIELD(params), KELVANE_FIELD(motor_params), KELVANE_FIELD(body1),
                KELVANE_FIELD(body2), KELVANE_FIELD(contacts_enabled), KELVANE_FIELD(auto_rebind))

}  // namespace kelvane_impl::scene::joint

// The kind's node members are compiled once, in joint.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::joint::Joint>;
