#pragma once
// What a 3D joint node says about its joint: its kind with the kind's
// limits, its motor, and where it sits in each of its two bodies.
//
// - `JointParams` is one of four kinds, saved by position ("Id": 0 ball,
//   1 fixed, 2 prismatic, 3 revolute) with the kind's fields in a region
//   "0" (a fixed joint has none, so it stores "Id" alone). Reading an id
//   outside 0..3 fails with "Unknown ID for type `JointParams`: `4`" and
//   reads nothing more; a known id starts from that kind's defaults, so a
//   field missing from the file keeps its default.
// - Angles are radians about the joint's own axes; a prismatic joint's
//   limits are lengths along its X axis. The default range −π..π (π as the
//   nearest f32) serves both. Nothing orders a range's ends.
// - `JointMotorParams`: the motor law of joint_motor.hpp in
//   scene/graph/physics; all zero by default, so a default motor exerts
//   nothing.
// - `JointLocalFrames`: the joint's frame in the first body's space and in
//   the second's, fixed when the joint is first bound (joint_frames.hpp in
//   scene/graph/physics).

#include <cstdint>
#include <numbers>
#include <string_view>
#include <variant>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::joint {

using AngleRange = kelvane_core::range::Range<float>;

inline constexpr float pi = std::numbers::pi_v<float>;
inline constexpr AngleRange full_turn{-pi, pi};

struct BallJoint {
    bool x_limits_enabled = false;
    AngleRange x_limits_angles = full_turn;
    bool y_limits_enabled = false;
    AngleRange y_limits_angles = full_turn;
    bool z_limits_enabled = false;
    AngleRange z_limits_angles = full_turn;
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

struct RevoluteJoint {
    bool limits_enabled = false;
    AngleRange limits = full_turn;  // about X
    bool operator==(const RevoluteJoint&) const = default;
};

struct JointParams : std::variant<BallJoint, FixedJoint, PrismaticJoint, RevoluteJoint> {
    using variant::variant;
};

inline constexpr std::uint32_t joint_params_kind_count = 4;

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
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const LocalFrame&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

struct JointLocalFrames {
    LocalFrame body1;  // the joint's frame in the first body's space
    LocalFrame body2;  // and in the second's
    bool operator==(const JointLocalFrames&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
};

KELVANE_REFLECT(BallJoint, "kelvane_impl::scene::joint::BallJoint", "kelvane-impl",
                KELVANE_FIELD(x_limits_enabled), KELVANE_FIELD(x_limits_angles),
                KELVANE_FIELD(y_limits_enabled), KELVANE_FIELD(y_limits_angles),
                KELVANE_FIELD(z_limits_enabled), KELVANE_FIELD(z_limits_angles))
KELVANE_REFLECT(FixedJoint, "kelvane_impl::scene::joint::FixedJoint", "kelvane-impl")
KELVANE_REFLECT(PrismaticJoint, "kelvane_impl::scene::joint::PrismaticJoint", "kelvane-impl",
                KELVANE_FIELD(limits_enabled), KELVANE_FIELD(limits))
KELVANE_REFLECT(RevoluteJoint, "kelvane_impl::scene::joint::RevoluteJoint", "kelvane-impl",
                KELVANE_FIELD(limits_enabled), KELVANE_FIELD(limits))

KELVANE_REFLECT_ENUM(
    JointParams, "kelvane_impl::scene::joint::JointParams", "kelvane-impl",
    type_doc(" The exact kind of the joint."),
    KELVANE_CASE(BallJoint, BallJoint, KELVANE_FIELD(x_limits_enabled), KELVANE_FIELD(x_limits_angles),
                 KELVANE_FIELD(y_limits_enabled), KELVANE_FIELD(y_limits_angles),
                 KELVANE_FIELD(z_limits_enabled), KELVANE_FIELD(z_limits_angles)),
    KELVANE_CASE(FixedJoint, FixedJoint),
    KELVANE_CASE(PrismaticJoint, PrismaticJoint, KELVANE_FIELD(limits_enabled), KELVANE_FIELD(limits)),
    KELVANE_CASE(RevoluteJoint, RevoluteJoint, KELVANE_FIELD(limits_enabled), KELVANE_FIELD(limits)))

KELVANE_REFLECT(JointMotorParams, "kelvane_impl::scene::joint::JointMotorParams", "kelvane-impl",
                type_doc(" Parameters that define how the joint motor will behave."),
                KELVANE_FIELD(target_vel, doc(" The target velocity of the motor.")),
                KELVANE_FIELD(target_pos, doc(" The target position of the motor.")),
                KELVANE_FIELD(stiffness,
                              doc(" The stiffness coefficient of the motor’s spring-like equation.")),
                KELVANE_FIELD(damping, doc(" The damping coefficient of the motor’s spring-like equation.")),
                KELVANE_FIELD(max_force, doc(" The maximum force this motor can deliver.")))

}  // namespace kelvane_impl::scene::joint

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::joint::JointParams> {
    static VisitResult visit(kelvane_impl::scene::joint::JointParams& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::joint::visit_joint_params(value, name, visitor);
    }
};

}  // namespace kelvane_core::visitor
