#pragma once
// What the 3D and 2D joint descriptions share: the limits of one axis of
// relative motion and the motor that may drive it.
//
// A motor follows a spring-like law on its axis: with x the axis' relative
// position and v its relative velocity,
//     F = stiffness · (target_pos − x) + damping · (target_vel − v),
// bounded by ±max_force. Both engines drive it through their velocity
// motors, renewed before every step: the motor aims at the velocity at which
// the law's force vanishes at the end of the step, and may push with at most
// `max_force` to reach it. That is the law taken implicitly, so stiff
// settings stay stable where an explicit force would blow up.

#include <cmath>
#include <limits>
#include <optional>

namespace kelvane_impl::scene::graph::physics {

inline constexpr float widest_limit = std::numeric_limits<float>::max();

struct JointLimits {
    float min = -widest_limit;
    float max = widest_limit;
    bool operator==(const JointLimits&) const = default;
};

// Whether the law's result is a force or an acceleration (the force per unit
// of the axis' effective mass). The joint nodes ask only for force-based
// motors; the facades drive both kinds by the force law.
enum class MotorModel { AccelerationBased, ForceBased };

struct JointMotor {
    float target_vel = 0.0f;
    float target_pos = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float max_force = widest_limit;
    MotorModel model = MotorModel::AccelerationBased;
    bool operator==(const JointMotor&) const = default;
};

struct MotorDrive {
    float velocity = 0.0f;   // the axis' target velocity for this step
    float max_force = 0.0f;  // N or N·m; 0 leaves the axis to itself
};

// The velocity motor's settings for one step of `dt` seconds at position `x`:
// F(v') = 0 with x' = x + v'·dt gives
//     v' = (stiffness · (target_pos − x) + damping · target_vel) / (stiffness · dt + damping).
// A motor with neither stiffness nor damping, or with a value that is not
// finite, exerts nothing.
inline MotorDrive motor_drive(const JointMotor& motor, float x, float dt) {
    const float weight = motor.stiffness * dt + motor.damping;
    if (!(weight > 0.0f) || !std::isfinite(weight) || !std::isfinite(x) || !(motor.max_force > 0.0f)) {
        return {};
    }
    const float velocity =
        (motor.stiffness * (motor.target_pos - x) + motor.damping * motor.target_vel) / weight;
    if (!std::isfinite(velocity)) return {};
    return {velocity, motor.max_force};
}

}  // namespace kelvane_impl::scene::graph::physics
