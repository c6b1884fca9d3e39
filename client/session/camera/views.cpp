#include "client/session/camera/views.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace client::session::camera {

Shot toward(const Shot& from, const Shot& to, bool lift, float t) {
    if (t >= 1.0f) return to;
    const float s = 1.0f - t;
    Shot out;
    out.eye = from.eye * s + to.eye * t;
    if (lift) out.eye.y = from.eye.y + (to.eye.y - from.eye.y) * (1.0f - s * s);
    out.target = from.target * s + to.target * t;
    out.fov = from.fov * s + to.fov * t;
    out.roll = from.roll * s + to.roll * t;
    const glm::vec3 up = from.up * s + to.up * t;
    out.up = glm::length(up) > 0.0001f ? glm::normalize(up) : to.up;
    return out;
}

CameraMode next_mode(CameraMode mode) {
    switch (mode) {
        case CameraMode::Chase:
            return CameraMode::Hood;
        case CameraMode::Hood:
            return CameraMode::Far;
        case CameraMode::Far:
            return CameraMode::Top;
        case CameraMode::Top:
        case CameraMode::Orbit:
            break;
    }
    return CameraMode::Chase;
}

std::optional<Shot> mode_shot(CameraMode mode, const ModeInput& input) {
    const Focus& car = input.focus;
    const glm::vec3 forward = car.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    Shot shot;
    switch (mode) {
        case CameraMode::Chase:
        case CameraMode::Far:
            return std::nullopt;
        case CameraMode::Hood:
            shot.eye = car.position + car.rotation * glm::vec3(0.0f, 0.54f, 1.4f);
            shot.target = shot.eye + forward * 10.0f + input.up * 0.1f;
            shot.fov = input.fov_degrees + 4.0f + input.fov_boost;
            shot.up = input.up;
            return shot;
        case CameraMode::Top:
            shot.eye = car.position + input.up * 40.0f - input.heading * 0.01f;
            shot.target = car.position;
            shot.fov = 60.0f;
            shot.up = input.up;
            return shot;
        case CameraMode::Orbit:
            break;
    }
    shot.fov = 50.0f;
    if (input.orbit_around) {
        const OrbitPoint& around = *input.orbit_around;
        const float phi = around.hold_angle_deg ? glm::radians(*around.hold_angle_deg) : input.orbit_angle;
        shot.eye =
            around.centre + glm::vec3(around.radius * std::sin(phi), around.radius * around.height_share,
                                      around.radius * std::cos(phi));
        shot.target = around.centre;
        shot.up = input.up;
        return shot;
    }
    // At angle 0 the eye stands behind the car.
    const float phi = std::atan2(input.heading.x, input.heading.z) + input.orbit_angle;
    shot.eye = car.position - 4.2f * glm::vec3(std::sin(phi), 0.0f, std::cos(phi)) + input.up * 1.1f;
    shot.target = car.position + input.up * 0.15f;
    shot.up = input.up;
    return shot;
}

}  // namespace client::session::camera
