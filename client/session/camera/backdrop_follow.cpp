#include "client/session/camera/backdrop_follow.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::session::camera {
namespace follow_detail {

float smooth(float x) {
    return x * x * (3.0f - 2.0f * x);
}

float smootherstep(float x) {
    return x * x * x * (10.0f - 15.0f * x + 6.0f * x * x);
}

// The horizontal part of `v`, and its vertical part in x.
glm::vec3 flat(glm::vec3 v) {
    return {v.x, 0.0f, v.z};
}

constexpr float EYE_SIDE = 0.7518057f;  // cos of the eye's 41° over the anchor
constexpr float EYE_RISE = 0.659385f;   // its sin
constexpr float TURN_S = 0.12566371f;   // rad/s: one turn in 50 s

// The car's seeding jump: farther than it can have driven in the frame.
bool jumped(const BackdropFollow& follow, const FollowedCar& car, float dt) {
    return glm::length(car.position - follow.last) > 2.0f * glm::length(car.velocity) * dt + 20.0f;
}

// Every lag at the value it holds for a car driving on steadily: the follow
// point F = P + V/6 starts on the car.
void seed(BackdropFollow& follow, const FollowedCar& car) {
    const glm::vec3 p = car.position, v = car.velocity;
    // A ramp through two lags at rate 12 trails by 1/12 s per stage.
    follow.position.input = p;
    follow.position.first = p - v / 12.0f;
    follow.position.second = p - v / 6.0f;
    follow.velocity.settle(flat(v));
    follow.vertical.settle({v.y, 0.0f, 0.0f});
    follow.speed.settle({glm::length(v), 0.0f, 0.0f});
    follow.anchor.settle(p);
    follow.target.settle(p);
    follow.travel.settle(glm::vec3(0.0f));
    follow.share = 0.0f;
}

// The follow target pulled back so the car's offset across the view stays
// softly within 70 % of the half view at its depth.
glm::vec3 keep_in_frame(glm::vec3 eye, glm::vec3 goal, glm::vec3 car, float fov_deg, float aspect) {
    const glm::vec3 towards = goal - eye;
    const float length = glm::length(towards);
    if (length <= 0.001f) return goal;
    const glm::vec3 d = towards / length;
    const glm::vec3 side = glm::cross(d, glm::vec3(0.0f, 1.0f, 0.0f));
    if (glm::length(side) <= 0.001f) return goal;
    const glm::vec3 r = glm::normalize(side);
    const glm::vec3 u = glm::cross(r, d);
    const float depth = glm::dot(car - eye, d);
    if (depth <= 0.0f) return goal;
    const float reach = 0.7f * depth * std::tan(glm::radians(fov_deg) * 0.5f);
    const float x = glm::dot(goal - car, r), y = glm::dot(goal - car, u);
    const float held_x = x / std::pow(1.0f + std::pow(x / (aspect * reach), 6.0f), 1.0f / 6.0f);
    const float held_y = y / std::pow(1.0f + std::pow(y / reach, 6.0f), 1.0f / 6.0f);
    return goal + r * (held_x - x) + u * (held_y - y);
}

}  // namespace follow_detail

float ramp_lag(float y, float from, float to, float rate, float dt) {
    const float kd = rate * dt;
    const float e = std::exp(-kd);
    const float h = kd <= 0.0001f ? 1.0f - kd * 0.5f : (1.0f - e) / kd;
    return e * y + (h - e) * from + (1.0f - h) * to;
}

void TwoStageLag::settle(glm::vec3 value) {
    input = first = second = value;
}

glm::vec3 TwoStageLag::step(glm::vec3 to, glm::vec3 rates, float dt) {
    for (int c = 0; c < 3; ++c) {
        const float before = first[c];
        first[c] = ramp_lag(first[c], input[c], to[c], rates[c], dt);
        second[c] = ramp_lag(second[c], before, first[c], rates[c], dt);
    }
    input = to;
    return second;
}

float geometric_blend(float a, float b, float share) {
    if (share >= 1.0f) return 1.0f;
    if (std::abs(a - b) <= 0.001f) return share;
    return std::clamp((b * std::pow(a / b, share) - b) / (a - b), 0.0f, 1.0f);
}

Shot follow_backdrop(BackdropFollow& follow, const FollowedCar& car, const Shot& aerial,
                     const FollowFrame& frame) {
    using namespace follow_detail;
    const float dt = frame.dt;
    const float clock = frame.clock;
    if (!follow.primed || jumped(follow, car, dt)) seed(follow, car);
    follow.primed = true;
    follow.last = car.position;
    // The follow takes over only once the view has risen.
    if (frame.rise >= 1.0f) follow.share = std::min(follow.share + dt / 3.0f, 1.0f);

    // The car's motion, smoothed.
    const glm::vec3 horizontal = follow.velocity.step(flat(car.velocity), glm::vec3(8.0f), dt);
    const float vertical = follow.vertical.step({car.velocity.y, 0.0f, 0.0f}, glm::vec3(4.0f), dt).x;
    const glm::vec3 v{horizontal.x, vertical, horizontal.z};
    const glm::vec3 p = follow.position.step(car.position, glm::vec3(12.0f), dt);
    const glm::vec3 f = p + v / 6.0f;  // two stages trail by 1/6 s
    const float speed = follow.speed.step({glm::length(car.velocity), 0.0f, 0.0f}, glm::vec3(5.0f), dt).x;
    const float q = smooth(std::clamp((speed - 25.0f) / 65.0f, 0.0f, 1.0f));

    // A slow swing between near and wide; the shot breathes by ±2 m.
    const float swing = std::clamp((0.6f * std::sin(6.2831855f * clock / 31.0f) +
                                    0.4f * std::sin(6.2831855f * clock / 17.0f + 1.7f)) *
                                       1.3f,
                                   -1.0f, 1.0f) *
                            0.5f +
                        0.5f;
    const float framing = (1.0f - 0.15f * q) * (36.0f + 64.0f * swing);
    const float fov = 25.0f + 25.0f * swing - 6.0f * q;
    const float off = framing + 2.0f * std::sin(0.45f * clock);

    // The eye turns round the car slowly, settling beside its path at speed.
    const float travel_bearing = std::atan2(v.x, v.z);
    follow.bearing += (TURN_S + 0.3f * q * std::sin(2.0f * (follow.bearing - travel_bearing))) * dt;

    // The anchor catches up faster the further the car climbed or dropped.
    const glm::vec3 held = follow.anchor.second;
    const float k = (1.0f + std::pow(std::abs(f.y - held.y) / (0.5f * framing), 4.0f)) / 0.9f;
    const glm::vec3 look{f.x + v.x / 3.0f, f.y + std::max(v.y, 0.0f) / k, f.z + v.z / 3.0f};
    const glm::vec3 anchor = follow.anchor.step(look, {6.0f, 2.0f * k, 6.0f}, dt);
    const glm::vec3 eye = anchor + off * glm::vec3(EYE_SIDE * std::sin(follow.bearing), EYE_RISE,
                                                   EYE_SIDE * std::cos(follow.bearing));

    // The target leads the car along its travel by up to 8 m.
    const glm::vec3 aimed = follow.target.second;
    const float sigma = 0.35f * framing * std::tan(glm::radians(fov) * 0.5f);
    const float k2 = 2.0f * (1.0f + std::pow(std::abs(f.y - aimed.y) / sigma, 4.0f)) / 0.9f;
    const glm::vec3 base = follow.target.step(f + 0.3f * v, {6.666667f, k2, 6.666667f}, dt);
    const float travel = glm::length(v);
    const glm::vec3 lead = travel > 0.001f
                               ? v / travel * (4.0f + 4.0f * swing) * smooth(std::min(travel / 12.0f, 1.0f))
                               : glm::vec3(0.0f);
    const glm::vec3 led = follow.travel.step(lead, glm::vec3(4.0f), dt);
    const glm::vec3 goal = keep_in_frame(eye, base + led, car.position, fov, frame.aspect);

    Shot shot;
    shot.eye = eye;
    shot.target = goal;
    shot.fov = fov;

    const float a = glm::length(shot.eye - shot.target);
    const float b = glm::length(aerial.eye - aerial.target);
    if (!(a > 0.001f) || !(b > 0.001f))
        common::panic(fmt::format("a camera cannot zoom between {} m and {} m off what it looks at", b, a));
    const float share = smootherstep(std::clamp(follow.share, 0.0f, 1.0f));
    return toward(aerial, shot, false, geometric_blend(a, b, share));
}

}  // namespace client::session::camera
