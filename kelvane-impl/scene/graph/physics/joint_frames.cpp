#include "kelvane-impl/scene/graph/physics/joint_frames.hpp"

#include <glm/gtc/quaternion.hpp>

#include "kelvane-impl/scene/graph/physics/rotation_extraction.hpp"

namespace kelvane_impl::scene::graph::physics {

namespace {

constexpr std::uint8_t linear = joint_axis::linear_x | joint_axis::linear_y | joint_axis::linear_z;
constexpr std::uint8_t angular = joint_axis::angular_x | joint_axis::angular_y | joint_axis::angular_z;

// Axis indices, in the order of the axis bits.
constexpr std::size_t linear_x_index = 0;
constexpr std::size_t angular_x_index = 3;

void limit(ImpulseJointDesc& desc, std::size_t axis, bool enabled, const joint::AngleRange& range) {
    if (!enabled) return;
    desc.limit_axes |= static_cast<std::uint8_t>(1u << axis);
    desc.limits[axis] = {range.start, range.end};
}

struct KindAxes {
    ImpulseJointDesc& desc;
    void operator()(const joint::BallJoint& j) const {
        desc.locked_axes = linear;
        limit(desc, angular_x_index, j.x_limits_enabled, j.x_limits_angles);
        limit(desc, angular_x_index + 1, j.y_limits_enabled, j.y_limits_angles);
        limit(desc, angular_x_index + 2, j.z_limits_enabled, j.z_limits_angles);
    }
    void operator()(const joint::FixedJoint&) const { desc.locked_axes = joint_axis::all; }
    void operator()(const joint::PrismaticJoint& j) const {
        desc.locked_axes = joint_axis::all & ~joint_axis::linear_x;
        limit(desc, linear_x_index, j.limits_enabled, j.limits);
    }
    void operator()(const joint::RevoluteJoint& j) const {
        desc.locked_axes = joint_axis::all & ~joint_axis::angular_x;
        limit(desc, angular_x_index, j.limits_enabled, j.limits);
    }
};

}  // namespace

ImpulseJointDesc convert_joint_params(joint::JointParams params, const Frame& frame1, const Frame& frame2) {
    ImpulseJointDesc desc;
    desc.frame1 = frame1;
    desc.frame2 = frame2;
    std::visit(KindAxes{desc}, static_cast<const joint::JointParams::variant&>(params));
    return desc;
}

bool apply_motor_params(ImpulseJointDesc& desc, const joint::JointParams& params,
                        const joint::JointMotorParams& motor) {
    std::uint8_t axes = 0;
    if (std::holds_alternative<joint::BallJoint>(params)) axes = angular;
    if (std::holds_alternative<joint::PrismaticJoint>(params)) axes = joint_axis::linear_x;
    if (std::holds_alternative<joint::RevoluteJoint>(params)) axes = joint_axis::angular_x;
    if (axes == 0) return false;
    for (std::size_t axis = 0; axis < 6; ++axis) {
        if ((axes & (1u << axis)) == 0) continue;
        JointMotor& m = desc.motors[axis];
        m.target_vel = motor.target_vel;
        m.target_pos = motor.target_pos;
        m.stiffness = motor.stiffness;
        m.damping = motor.damping;
        m.max_force = motor.max_force;
        m.model = MotorModel::ForceBased;
    }
    desc.motor_axes |= axes;
    return true;
}

Frame frame_of(const glm::mat4& global_transform) {
    const glm::quat rotation =
        glm::normalize(glm::quat_cast(extract_rotation(glm::mat3(global_transform)).rotation));
    return {glm::vec3(global_transform[3]), rotation};
}

std::pair<Frame, Frame> calculate_local_frames(const base::Base& joint, const base::Base& body1,
                                               const base::Base& body2) {
    const Frame j = frame_of(joint.global_transform);
    auto in_body = [&j](const base::Base& body) {
        const Frame b = frame_of(body.global_transform);
        const glm::quat inverse = glm::inverse(b.rotation);
        return Frame{inverse * (j.translation - b.translation), inverse * j.rotation};
    };
    return {in_body(body1), in_body(body2)};
}

}  // namespace kelvane_impl::scene::graph::physics
