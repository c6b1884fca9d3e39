#include "client/car/car_mesh/head_sway.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace client::car::car_mesh {

namespace head_sway_detail {

constexpr float tick_step = 0.005f;  // s, one simulated tick
constexpr float gravity = 9.81f;
constexpr float per_push = 0.0052359877f;  // 0.3° per m/s² of push

struct Spring {
    float stiffness, damping, low, high;
};

// (2π F)² and 2 Z 2π F for each channel's frequency F and damping ratio Z.
constexpr Spring slide_spring{101.06476f, 9.047787f, 0.0f, 0.07f};
constexpr Spring nod_spring{191.07556f, 13.823009f, -0.05235988f, 0.55850536f};
constexpr Spring turn_spring{246.74013f, 15.707964f, -0.17453292f, 0.17453292f};
constexpr Spring tilt_spring{157.91368f, 12.566371f, -0.2443461f, 0.2443461f};
constexpr Spring stretch_spring{483.6107f, 19.792034f, -0.02f, 0.015f};

void spring_step(SwayChannel& c, const Spring& s, float target, float extra) {
    float rate = c.rate + (-s.damping * c.rate + s.stiffness * (target - c.value) - extra) * tick_step;
    float value = c.value + rate * tick_step;
    if (value >= s.high) {
        value = s.high;
        if (rate > 0.0f) rate = 0.0f;
    } else if (value <= s.low) {
        value = s.low;
        if (rate < 0.0f) rate = 0.0f;
    }
    c = {value, rate};
}

glm::vec3 f32_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

}  // namespace head_sway_detail

void HeadSway::rest() {
    was = {};
    now = {};
    look_was = 0.0f;
    look = 0.0f;
}

void HeadSway::advance(const game::sim::car::CarState& state, glm::vec3 neck, glm::vec3 neck_axis) {
    using namespace head_sway_detail;
    const auto& o = state.orientation;
    glm::quat q(static_cast<float>(o.w.to_f64()), static_cast<float>(o.x.to_f64()),
                static_cast<float>(o.y.to_f64()), static_cast<float>(o.z.to_f64()));
    q = glm::normalize(q);
    const glm::vec3 v = f32_vec(state.velocity);
    const glm::vec3 w = f32_vec(state.angular_velocity);
    const glm::vec3 p = f32_vec(state.position);
    const std::uint64_t n = state.tick;
    const glm::vec3 v_h = v + glm::cross(w, q * neck);
    const glm::vec3 car_spin = glm::inverse(q) * w;

    if (sampled && n != tick) {
        const std::uint64_t k = n - tick;
        if (n < tick || k > 100) {
            rest();
        } else {
            const float elapsed = static_cast<float>(k) * tick_step;
            const float speed = glm::length(v);
            const float reach =
                std::max(std::isnan(speed) ? glm::length(velocity) : speed, glm::length(velocity));
            if (glm::length(p - position) > reach * elapsed + 0.5f) {
                rest();
            } else {
                const glm::vec3 up(0.0f, gravity, 0.0f);
                const glm::vec3 felt = up - glm::inverse(q) * ((v_h - head_velocity) / elapsed + up);
                const glm::vec3 spin_rate = (car_spin - spin) / elapsed;
                const float steer_mean = (static_cast<float>(state.wheels[0].steer_angle.to_f64()) +
                                          static_cast<float>(state.wheels[1].steer_angle.to_f64())) /
                                         2.0f;
                const float look_target =
                    state.drivetrain.gear < 0 ? (steer_mean < 0.0f ? -1.4f : 1.4f) : 0.0f;
                const float stretch_target = 0.0008f * glm::dot(neck_axis, felt);
                const float slide_target = 0.0006f * felt.z;
                for (std::uint64_t i = 0; i < k; ++i) {
                    was = now;
                    look_was = look;
                    const float rate_before = now[Slide].rate;
                    spring_step(now[Slide], slide_spring, slide_target, 0.0f);
                    const float a_slide = (now[Slide].rate - rate_before) / tick_step;
                    const glm::vec3 f = felt - glm::vec3(0.0f, 0.0f, a_slide);
                    const glm::vec3 lean = glm::cross(neck_axis, f);
                    spring_step(now[Nod], nod_spring, per_push * lean.x, spin_rate.x);
                    spring_step(now[Turn], turn_spring, per_push * lean.y - 0.3f * steer_mean, spin_rate.y);
                    spring_step(now[Tilt], tilt_spring, per_push * lean.z, spin_rate.z);
                    spring_step(now[Stretch], stretch_spring, stretch_target, 0.0f);
                    look += std::clamp(look_target - look, -0.02f, 0.02f);
                }
            }
        }
    }
    sampled = true;
    tick = n;
    position = p;
    velocity = v;
    head_velocity = v_h;
    spin = car_spin;
}

HeadPose HeadSway::drawn(float alpha, glm::vec3 neck, glm::vec3 neck_axis) const {
    const float u = std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f);
    const auto at = [&](Channel c) { return was[c].value + (now[c].value - was[c].value) * u; };
    const float Y = at(Turn) + (look_was + (look - look_was) * u);
    const float X = at(Nod);
    const float Z = at(Tilt);
    const float sy = std::sin(Y / 2.0f), cy = std::cos(Y / 2.0f);
    const float sx = std::sin(X / 2.0f), cx = std::cos(X / 2.0f);
    const float sz = std::sin(Z / 2.0f), cz = std::cos(Z / 2.0f);
    HeadPose pose;
    pose.rotation = glm::quat(cy * cx * cz + sy * sx * sz, cy * sx * cz + sy * cx * sz,
                              sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz);
    pose.position = neck - pose.rotation * neck + at(Stretch) * neck_axis + glm::vec3(0.0f, 0.0f, at(Slide));
    return pose;
}

}  // namespace client::car::car_mesh
