#include "client/session/camera/chase_camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "common/panic.hpp"

namespace client::session::camera {
namespace {

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
// Smoothstep of a share already in [0, 1].
float smooth(float x) {
    return x * x * (3.0f - 2.0f * x);
}

// `v` in the plane across `up`, unit length; zero when too short to say.
glm::vec3 across(glm::vec3 v, glm::vec3 up) {
    const glm::vec3 p = v - up * glm::dot(v, up);
    const float length = glm::length(p);
    return length > 0.0001f ? p / length : glm::vec3(0.0f);
}

// The first of the candidates that stays longer than 0.5 across `from`.
std::optional<glm::vec3> perpendicular_axis(glm::vec3 from, std::initializer_list<glm::vec3> candidates) {
    for (glm::vec3 c : candidates) {
        glm::vec3 p = c - from * glm::dot(c, from);
        const float length = glm::length(p);
        p = length <= 0.0001f ? glm::vec3(0.0f) : p / length;
        if (glm::length(p) > 0.5f) return p;
    }
    return std::nullopt;
}

}  // namespace

glm::vec3 turn_toward(glm::vec3 from, glm::vec3 to, glm::vec3 hint, float t) {
    const glm::vec3 c = glm::cross(from, to);
    const float angle = std::atan2(glm::length(c), glm::dot(from, to));
    if (angle < 0.0001f) return to;
    glm::vec3 axis;
    if (glm::length(c) > 0.000001f) {
        axis = c / glm::length(c);
    } else {
        auto found =
            perpendicular_axis(from, {hint, glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)});
        if (!found) common::panic("the X or the Z axis lies across any direction");
        axis = *found;
    }
    const float half = t * angle * 0.5f;
    const glm::vec3 q = axis * std::sin(half);
    const float qw = std::cos(half);
    const glm::vec3 w = 2.0f * glm::cross(q, from);
    return from + qw * w + glm::cross(q, w);
}

glm::quat look_rotation(glm::vec3 eye, glm::vec3 target, glm::vec3 up, float roll) {
    const glm::vec3 d = target - eye;
    if (glm::length(d) < 0.0001f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 z = glm::normalize(d);
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) <= 0.0001f) {
        // Looking along up: any right-hand side across the view will do.
        x = glm::cross(std::abs(z.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 1.0f), z);
    }
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    const glm::quat q = glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
    if (roll == 0.0f) return q;
    return q * glm::angleAxis(glm::radians(roll), glm::vec3(0.0f, 0.0f, 1.0f));
}

CameraShot ChaseCamera::update(const Focus& focus, const FrameInput& input) {
    const float dt = std::clamp(input.dt, 0.0001f, 0.1f);

    // A new run starts the camera afresh: no easing from the old one.
    if (run_key && *run_key != input.run_key) {
        primed = false;
        shake = 0.0f;
        lift = 0.0f;
        pull_in = 0.0f;
    }
    run_key = input.run_key;
    const bool p = primed;
    primed = true;

    const glm::vec3 forward = focus.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 roof = focus.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 right = focus.rotation * glm::vec3(1.0f, 0.0f, 0.0f);

    // Up: leans toward the car's roof only on walls and in loops, and lets go
    // while the car flies.
    float b = 0.0f;
    if (mode != CameraMode::Top && mode != CameraMode::Orbit) {
        const float b0 = p ? up_blend : 0.0f;
        if (input.aligned_wheels <= 1) {
            b = b0 * std::exp(-4.0f * dt);
        } else {
            const float tilt = glm::degrees(std::acos(std::clamp(roof.y, -1.0f, 1.0f)));
            b = std::max(std::min(smooth(clamp01((tilt - 10.0f) / 30.0f)), b0),
                         smooth(clamp01((tilt - 55.0f) / 30.0f)));
        }
    }
    up_blend = b;
    const glm::vec3 world_up(0.0f, 1.0f, 0.0f);
    const glm::vec3 target_up = b <= 0.0f   ? world_up
                                : b >= 1.0f ? roof
                                            : turn_toward(world_up, roof, right, b);
    up = p ? turn_toward(up, target_up, heading, 1.0f - std::exp(-25.0f * dt)) : target_up;

    // Heading: along the nose at rest and when reversing, toward the travel
    // while moving forward or sideways.
    const glm::vec3 fp = across(forward, up);
    const glm::vec3 vp = across(focus.velocity, up);
    glm::vec3 h = across(heading, up);
    if (glm::length(h) <= 0.5f) h = fp;
    if (glm::length(h) <= 0.5f) h = across(glm::vec3(0.0f, 0.0f, 1.0f), up);
    if (glm::length(h) <= 0.5f) h = across(glm::vec3(1.0f, 0.0f, 0.0f), up);
    if (glm::length(h) <= 0.5f) common::panic("the X or the Z axis lies across any up");
    const float speed = glm::length(focus.velocity);
    const float g = smooth(clamp01((speed - 1.0f) * 0.25f));
    const float k = smooth(clamp01((glm::length(glm::cross(forward, up)) - 0.3f) / 0.39999998f));
    const glm::vec3 nose = fp * k;
    const float m = 0.6f * g * (2.0f * smooth(clamp01(2.0f * glm::dot(vp, nose) + 1.0f)) - 1.0f);
    glm::vec3 desired = (1.0f - 0.6f * g) * nose + m * vp;
    if (glm::length(desired) < 0.1f) {
        heading = h;
    } else {
        desired = glm::normalize(desired);
        if (p) {
            const float angle = std::atan2(glm::length(glm::cross(h, desired)), glm::dot(h, desired));
            float t = 1.0f - std::exp(-10.0f * dt);
            const float most = 2.0943952f * dt;  // 120° a second at most
            if (t * angle > most) t = most / angle;
            heading = turn_toward(h, desired, up, t);
        } else {
            heading = desired;
        }
    }

    // Speed terms; a jump of more than 30 m (a respawn) resets them.
    const glm::vec3 previous_velocity = last_velocity;
    const float boost = smooth(std::min(speed / 80.0f, 1.0f)) * 5.0f;
    if (p && glm::length(focus.position - last_position) <= 30.0f) {
        const float a = std::clamp(glm::dot(focus.velocity - last_velocity, forward) / dt, -150.0f, 150.0f);
        accel += (a - accel) * (1.0f - std::exp(-dt / 0.2f));
        fov_boost += (boost - fov_boost) * (1.0f - std::exp(-3.0f * dt));
    } else {
        accel = 0.0f;
        fov_boost = boost;
    }
    last_position = focus.position;
    last_velocity = focus.velocity;

    // No shake over rough ground yet: its amount eases to nothing, its phase
    // runs on.
    const float s = smooth(clamp01((speed - 69.44444f) / 19.44445f));
    shake = p ? shake + (0.0f - shake) * (1.0f - std::exp(-12.0f * dt)) : 0.0f;
    shake_time = std::fmod(shake_time + (0.8f + 0.4f * s) * dt, 600.0f);

    // The eye, behind and above, dropping back with speed and acceleration.
    const bool far = mode == CameraMode::Far;
    const float height = far ? 3.12f : 1.82f;
    const float base = far ? 8.0f : 4.6f;
    const float distance = 0.003f * speed + base + 0.3f * std::tanh(accel / 5.0f);
    const glm::vec3 wanted = focus.position - heading * distance + up * height;
    if (!p || glm::length(wanted - eye) > 30.0f) {
        eye = wanted - focus.velocity / 45.0f;
    } else {
        const glm::vec3 lag = (previous_velocity + focus.velocity) / 90.0f;
        eye = (wanted - lag) + std::exp(-45.0f * dt) * (eye - desired_eye + lag);
    }
    desired_eye = wanted;

    CameraShot shot;
    shot.eye = eye;
    shot.target = focus.position + up * 0.97f + heading;
    shot.fov = input.fov_degrees + fov_boost;
    shot.up = up;
    shot.roll = 0.0f;
    return shot;
}

}  // namespace client::session::camera
