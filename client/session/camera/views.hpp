#pragma once
// The camera modes other than chase and far, the order the camera key steps
// through them, and the blend of one view into another.

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/session/camera/chase_camera.hpp"

namespace client::session::camera {

// One view: eye, target, vertical fov (degrees), up and roll (degrees).
using Shot = CameraShot;

// `from` moved the share `t` of the way to `to`; at t ≥ 1 exactly `to`.
// With `lift` the eye's height rises quickly first and then eases in.
Shot toward(const Shot& from, const Shot& to, bool lift, float t);

// The mode after `mode` for the camera key: chase, hood, far, top, then
// chase again. Orbit is for the setting and scripted shots; the key leaves
// it for the chase view.
CameraMode next_mode(CameraMode mode);

// The point the orbit camera circles instead of the car.
struct OrbitPoint {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
    float height_share = 0.35f;
    std::optional<float> hold_angle_deg;
};

// What the mode eyes read of the car and the chase camera.
struct ModeInput {
    Focus focus;
    glm::vec3 heading{0.0f, 0.0f, 1.0f};  // the chase camera's
    glm::vec3 up{0.0f, 1.0f, 0.0f};       // the chase camera's
    float fov_degrees = 78.0f;
    float fov_boost = 0.0f;
    float orbit_angle = 0.0f;  // radians
    std::optional<OrbitPoint> orbit_around;
};

// The shot of `hood`, `top` or `orbit`; none for chase and far, whose shot
// the chase camera gives.
std::optional<Shot> mode_shot(CameraMode mode, const ModeInput& input);

}  // namespace client::session::camera
