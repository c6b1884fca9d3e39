#pragma once
// What a 2D joint node says about its joint: its kind (ball, fixed or
// prismatic) with the one free axis' limits, its motor, and where it sits in
// each of its two bodies.
//
// - `JointParams` is saved by position ("Id": 0 ball, 1 fixed, 2 prismatic)
//   with the kind's fields in a region "0" (a fixed joint stores "Id"
//   alone). Reading another id fails with "Unknown ID for type
//   `JointParams`: `3`"; a known id starts from that kind's defaults.
// - A ball joint's limits are radians; a prismatic joint's are lengths along
//   the joint's X axis. Both default to −π..π (π as the nearest f32).
// - `LocalFrame`: the joint's pose in a body's space; a body-local point is
//   the rotation (a unit complex number) applied to the joint-local point,
//   plus the position.

#include <cstdint>
#include <string_view>
#include <variant>

#include <glm/vec2.hpp>

#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/field.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/joint/params.hpp"

namespace kelvane_impl::scene::dim2::joint {

using scene::joint::AngleRange;
using scene::joint::full_turn;

struct BallJoint {
    bool limits_enabled = false;
    AngleRange limits_angles = full_turn;
    bool operator==(const BallJoint&) const = default;
};

struct FixedJoint {
    bool operator==(const FixedJoint&) const = default;
};

struct PrismaticJoint {
    bool limits_enabled = false;
    AngleRange limits = full_turn;  // along X, in scene lengths
    bool operator==(const PrismaticJoint&) const = default;
};

struct JointParams : std::variant<BallJoint, FixedJoint, PrismaticJoint> {
    using variant::variant;
};

inline constexpr std::uint32_t joint_params_kind_count = 3;

kelvane_core::visitor::VisitResult visit_joint_params(JointParams& params, std::string_view name,
                                                      kelvane_core::visitor::Visitor& visitor);

struct JointMotorParams {
    float target_vel = 0.0f;
    float target_pos = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float max_force = 0.0f;
    bool operator==(const JointMotorParams&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

struct LocalFrame {
    glm::vec2 position{0.0f};
    kelvane_core::visitor::UnitComplex rotation;
    bool operator==(const LocalFrame&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

struct JointLocalFrames {
    LocalFrame body1;
    LocalFrame body2;
    bool operator==(const JointLocalFrames&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

KELVANE_REFLECT(
    BallJoint, "kelvane_impl::scene::dim2::joint::BallJoint", "kelvane-impl",
    type_doc(" Ball joint locks any translational moves between two objects on the axis between "
             "objects, but allows rigid bodies to perform relative rotations. The real world example "
             "is a human shoulder, pendulum, etc."),
    KELVANE_FIELD(limits_enabled, doc(" Whether angular limits are enabled or not. Default is `false`")),
    KELVANE_FIELD(limits_angles, doc(" Allowed angles range for the joint (in radians).")))
KELVANE_REFLECT(
    FixedJoint, "kelvane_impl::scene::dim2::joint::FixedJoint", "kelvane-impl",
    type_doc(" A fixed joint ensures that two rigid bodies does not move relative to each other. "
             "There is no straightforward real-world example, but it can be thought as two bodies "
             "were \"welded\" together."))
KELVANE_REFLECT(
    PrismaticJoint, "kelvane_impl::scene::dim2::joint::PrismaticJoint", "kelvane-impl",
    type_doc(" Prismatic joint prevents any relative movement between two rigid-bodies, except for "
             "relative translations along one axis. The real world example is a sliders that used "
             "to support drawers."),
    KELVANE_FIELD(limits_enabled, doc(" Whether linear limits along local X axis of the joint are "
                                      "enabled or not. Default is `false`")),
    KELVANE_FIELD(limits, doc(" Allowed linear distance range along local X axis of the joint.")))

KELVANE_REFLECT_ENUM(JointParams, "kelvane_impl::scene::dim2::joint::JointParams", "kelvane-impl",
                     type_doc(" The exact kind of the joint."),
                     KELVANE_CASE(BallJoint, BallJoint, KELVANE_FIELD(limits_enabled),
                                  KELVANE_FIELD(limits_angles)),
                     KELVANE_CASE(FixedJoint, FixedJoint),
                     KELVANE_CASE(PrismaticJoint, PrismaticJoint, KELVANE_FIELD(limits_enabled),
                                  KELVANE_FIELD(limits)))

KELVANE_REFLECT(JointMotorParams, "kelvane_impl::scene::dim2::joint::JointMotorParams", "kelvane-impl",
                type_doc(" Parameters that define how the joint motor will behave."),
                KELVANE_FIELD(target_vel, doc(" The target velocity of the motor.")),
                KELVANE_FIELD(target_pos, doc(" The target position of the motor.")),
                KELVANE_FIELD(stiffness,
                              doc(" The stiffness coefficient of the motor’s spring-like equation.")),
                KELVANE_FIELD(damping, doc(" The damping coefficient of the motor’s spring-like equation.")),
                KELVANE_FIELD(max_force, doc(" The maximum force this motor can deliver.")))

}  // namespace kelvane_impl::scene::dim2::joint

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::dim2::joint::JointParams> {
    static VisitResult visit(kelvane_impl::scene::dim2::joint::JointParams& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::dim2::joint::visit_joint_params(value, name, visitor);
    }
};

}  // namespace kelvane_core::visitor
