#pragma once
// A link between two 2D rigid bodies: a ball, prismatic or fixed joint with
// optional limits and a motor on its free axis, and a switch for contacts
// between the two bodies. It owns at most one native joint in the scene's 2D
// world, and behaves as the 3D joint does (joint.hpp in scene/joint) but
// for these differences:
// - it has no `auto_rebind`: any move of the joint node by more than 0.001
//   in an element of its world transform rebinds it at the next sync;
// - Box2D cannot change a joint's bodies or contacts switch, so such a
//   change builds the native joint anew (under the same handle);
// - its removal logs "Native joint 2D was removed for node: {name}".
//
// Saved form: region with "Base", "Params", "MotorParams", "Body1",
// "Body2", "ContactsEnabled" (inheritable properties) and "LocalFrames"
// ("IsSome" and "Data"; a "LocalFrames" that cannot be read fails nothing).

#include <optional>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/dim2/joint/params.hpp"
#include "kelvane-impl/scene/dim2/physics/native_sets.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::dim2::joint {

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

    std::optional<JointLocalFrames> local_frames;
    // The native joint, invalid while there is none.
    physics::ImpulseJointHandle native = physics::ImpulseJointHandle::invalid();

    // b8d66eda-b69f-4c57-80ba-d76665573565
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xb8, 0xd6, 0x6e, 0xda, 0xb6, 0x9f, 0x4c, 0x57, 0x80, 0xba, 0xd7, 0x66, 0x65, 0x57, 0x35, 0x65}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "Physics 2D": "Ball Joint 2D", "Prismatic Joint 2D", "Fixed
    // Joint 2D".
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "dim2::joint::Joint"; }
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
    Joint build_joint() &&;
    node::Node build_node() &&;

private:
    base::BaseBuilder base_builder_;
    JointParams params_ = BallJoint{};
    JointMotorParams motor_params_;
    node::NodeHandle body1_;
    node::NodeHandle body2_;
    bool contacts_enabled_ = true;
};

KELVANE_REFLECT(
    Joint, "kelvane_impl::scene::dim2::joint::Joint", "kelvane-impl",
    type_doc(" Joint is used to restrict motion of two rigid bodies. There are numerous examples of "
             "joints in real life: door hinge, ball joints in human arms, etc."),
    derived_from<node::Node>, KELVANE_FIELD(base), KELVANE_FIELD(params), KELVANE_FIELD(motor_params),
    KELVANE_FIELD(body1), KELVANE_FIELD(body2), KELVANE_FIELD(contacts_enabled))

}  // namespace kelvane_impl::scene::dim2::joint

// The kind's node members are compiled once, in joint.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::dim2::joint::Joint>;
