#include "kelvane-impl/scene/dim2/joint/frames.hpp"

#include <cmath>

#include "kelvane-impl/scene/dim2/physics/physics_world.hpp"

namespace kelvane_impl::scene::dim2::joint {

namespace axis = physics::joint_axis;

namespace {

constexpr std::size_t linear_x_index = 0;
constexpr std::size_t angular_index = 2;

void limit(physics::ImpulseJointDesc& desc, std::size_t index, bool enabled, const AngleRange& range) {
    if (!enabled) return;
    desc.limit_axes |= static_cast<std::uint8_t>(1u << index);
    desc.limits[index] = {range.start, range.end};
}

glm::vec2 turned(glm::vec2 v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

}  // namespace

physics::ImpulseJointDesc convert_joint_params(const JointParams& params, const physics::Frame& frame1,
                                               const physics::Frame& frame2) {
    physics::ImpulseJointDesc desc;
    desc.frame1 = frame1;
    desc.frame2 = frame2;
    if (const auto* ball = std::get_if<BallJoint>(&params)) {
        desc.locked_axes = axis::linear_x | axis::linear_y;
        limit(desc, angular_index, ball->limits_enabled, ball->limits_angles);
    } else if (const auto* prismatic = std::get_if<PrismaticJoint>(&params)) {
        desc.locked_axes = axis::linear_y | axis::angular;
        limit(desc, linear_x_index, prismatic->limits_enabled, prismatic->limits);
    } else {
        desc.locked_axes = axis::all;
    }
    return desc;
}

bool apply_motor_params(physics::ImpulseJointDesc& desc, const JointParams& params,
                        const JointMotorParams& motor) {
    std::size_t index = 0;
    if (std::holds_alternative<BallJoint>(params)) {
        index = angular_index;
    } else if (std::holds_alternative<PrismaticJoint>(params)) {
        index = linear_x_index;
    } else {
        return false;
    }
    desc.motor_axes |= static_cast<std::uint8_t>(1u << index);
    desc.motors[index] = {motor.target_vel, motor.target_pos, motor.stiffness,
                          motor.damping,    motor.max_force,  graph::physics::MotorModel::ForceBased};
    return true;
}

std::pair<physics::Frame, physics::Frame> calculate_local_frames(const base::Base& joint,
                                                                 const base::Base& body1,
                                                                 const base::Base& body2) {
    const physics::Pose2 j = physics::pose_from_global_transform(joint.global_transform);
    auto in_body = [&j](const base::Base& body) {
        const physics::Pose2 b = physics::pose_from_global_transform(body.global_transform);
        const float angle = j.angle - b.angle;
        return physics::Frame{turned(j.translation - b.translation, -b.angle),
                              glm::vec2(std::cos(angle), std::sin(angle))};
    };
    return {in_body(body1), in_body(body2)};
}

}  // namespace kelvane_impl::scene::dim2::joint
