#include "client/session/camera/chase_camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "common/panic.hpp"
#include "game/sim/collision/world.hpp"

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

std::optional<CameraHit> cast(const game::sim::collision::CollisionWorld& world, glm::vec3 origin,
                              glm::vec3 direction, float max_distance) {
    for (float v : {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, max_distance})
        if (!std::isfinite(v)) common::panic("from_f32 of a non-finite value");
    const auto hit = world.raycast(game::sim::Vec3::from_f32(origin.x, origin.y, origin.z),
                                   game::sim::Vec3::from_f32(direction.x, direction.y, direction.z),
                                   game::sim::Fixed::from_f32(max_distance));
    if (!hit) return std::nullopt;
    const auto narrow = [](const game::sim::Vec3& v) {
        return glm::vec3(static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
                         static_cast<float>(v.z.to_f64()));
    };
    CameraHit out{static_cast<float>(hit->distance.to_f64()), narrow(hit->point), narrow(hit->normal)};
    if (glm::dot(out.normal, direction) > 0.0f) out.normal = -out.normal;
    return out;
}

float ChaseCamera::shake_wave(std::uint32_t axis, float time) {
    const std::uint32_t s = axis * 0x91C35F41u;
    struct Octave {
        float scale;
        std::int64_t period;
        std::uint32_t seed;
        float weight;
    };
    const Octave octaves[3] = {{10.0f, 6000, s, 0.44f},
                               {21.0f, 12600, s + 0x85EBCA6Bu, 0.36f},
                               {34.0f, 20400, s + 0x0BD794D6u, 0.2f}};
    float sum = 0.0f;
    for (const Octave& o : octaves) {
        const float x = time * o.scale;
        const float below = std::floor(x);
        // Saturating, and 0 for NaN.
        std::int64_t i = 0;
        if (below >= 9.2233720e18f) {
            i = INT64_MAX;
        } else if (below <= -9.2233720e18f) {
            i = INT64_MIN;
        } else if (below == below) {
            i = static_cast<std::int64_t>(below);
        }
        const std::int64_t a = ((i % o.period) + o.period) % o.period;
        const std::int64_t b = (a + 1) % o.period;
        const float f = x - below;
        const auto cell = [&](std::int64_t c) {
            std::uint32_t u = (static_cast<std::uint32_t>(c) * 0x9E3779B9u) ^ o.seed;
            u ^= u >> 15;
            u *= 0x2C1B3C6Du;
            u ^= u >> 12;
            u *= 0x297A2D39u;
            u ^= u >> 15;
            return 2.0f * static_cast<float>(u) / 4294967296.0f - 1.0f;
        };
        const float ha = cell(a), hb = cell(b);
        sum += o.weight * (ha + (hb - ha) * (3.0f - 2.0f * f) * f * f);
    }
    return std::clamp(sum * 1.4f, -1.0f, 1.0f);
}

std::pair<glm::vec3, glm::vec3> ChaseCamera::shaken(glm::vec3 eye, glm::vec3 target) const {
    const float d = glm::length(target - eye);
    if (shake <= 0.0f || d < 0.0001f) return {eye, target};
    const glm::vec3 f = (target - eye) / d;
    const glm::vec3 side = glm::cross(f, up);
    const glm::vec3 r = glm::length(side) > 0.0001f ? glm::normalize(side) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 u = glm::cross(r, f);
    const float a = shake;
    const float w0 = shake_wave(0, shake_time), w1 = shake_wave(1, shake_time),
                w2 = shake_wave(2, shake_time), w3 = shake_wave(3, shake_time);
    const glm::vec3 e = r * (w0 * a * 0.0156f) + u * (w1 * a * 0.0156f);
    return {eye + e, target + e + r * (w2 * d * a * 0.004363323f) + u * (w3 * d * a * 0.004363323f)};
}

glm::vec3 ChaseCamera::clear(const game::sim::collision::CollisionWorld& world, glm::vec3 car, glm::vec3 eye,
                             float dt, bool orbit) {
    const glm::vec3 pivot = car + up * 0.6f;
    // Rises at once, settles back at 3 a second.
    const auto settle = [dt](float& kept, float wanted) {
        if (wanted >= kept) {
            kept = wanted;
            return;
        }
        const float x = kept + (wanted - kept) * (1.0f - std::exp(-3.0f * dt));
        kept = x - wanted < 0.001f ? wanted : x;
    };

    // Lift: 1.2 m of room over any floor between the car and the eye.
    float l = 0.0f;
    for (int pass = 0; pass < 6; ++pass) {
        const glm::vec3 c = eye + up * l;
        const float reach = glm::length(c - pivot);
        if (reach <= 0.0001f) break;
        std::optional<CameraHit> hit = cast(world, pivot, (c - pivot) / reach, reach);
        if (!hit) hit = cast(world, c, -up, 1.2f);
        if (!hit) break;
        const float along = glm::dot(hit->normal, up);
        if (along < 0.5f) break;  // a wall, not a floor
        const float depth = 1.2f - glm::dot(c - hit->point, hit->normal);
        if (depth <= 0.0f) break;
        l = std::min(l + depth / along + 0.01f, 6.0f);
        if (l >= 6.0f) break;
    }
    settle(lift, l);
    glm::vec3 e = eye + up * lift;

    // Pull-in: 0.5 m off any surface behind, along its normal.
    const float d = glm::length(e - pivot);
    if (d <= 0.0001f) return e;
    const glm::vec3 u = (e - pivot) / d;
    float q = 0.0f;
    if (const std::optional<CameraHit> hit = cast(world, pivot, u, d + 0.5f))
        q = std::max(0.5f / std::max(-glm::dot(u, hit->normal), 0.25f) + (d - hit->distance), 0.0f);
    settle(pull_in, q);
    if (pull_in > 0.0f) e = pivot + u * std::max(orbit ? std::min(d, 1.0f) : 0.0f, d - pull_in);
    return e;
}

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

    // The shake: rough ground past 250 km/h, full from 320 km/h.
    const float rough = input.shake_on ? input.roughness * 0.25f / 0.0011f : 0.0f;
    const float s = smooth(clamp01((speed - 69.44444f) / 19.44445f));
    const float wanted_shake = (rough >= 1.0f ? 1.0f : std::sqrt(rough)) * s;
    shake = p ? shake + (wanted_shake - shake) * (1.0f - std::exp(-12.0f * dt)) : wanted_shake;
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
    std::tie(shot.eye, shot.target) = shaken(eye, focus.position + up * 0.97f + heading);
    unguarded_eye = shot.eye;
    if (input.world && (mode == CameraMode::Chase || mode == CameraMode::Far))
        shot.eye = clear(*input.world, focus.position, shot.eye, dt, false);
    shot.fov = input.fov_degrees + fov_boost;
    shot.up = up;
    shot.roll = shake_wave(4, shake_time) * shake * 0.2f;
    return shot;
}

}  // namespace client::session::camera
