#include "client/session/camera/aerial_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "client/scene/env_probes.hpp"
#include "common/panic.hpp"
#include "game/track/track.hpp"

namespace client::session::camera {
namespace aerial_detail {

glm::vec3 to_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

float smootherstep(float x) {
    return x * x * x * (10.0f - 15.0f * x + 6.0f * x * x);
}

// The upper median of one axis: position ⌊n/2⌋ of the sorted values.
float upper_median(std::vector<float> values) {
    std::sort(values.begin(), values.end(), [](float a, float b) {
        // The total order of floats, so a stray NaN cannot break the sort.
        const auto key = [](float f) {
            std::int32_t i;
            static_assert(sizeof i == sizeof f);
            std::memcpy(&i, &f, sizeof f);
            return i < 0 ? ~i ^ static_cast<std::int32_t>(0x80000000u) : i;
        };
        return key(a) < key(b);
    });
    return values[values.size() / 2];
}

constexpr float EYE_SIDE = 0.819648f;     // cos of the aerial view's 35° over the horizon
constexpr float EYE_RISE = 0.572867f;     // its sin
constexpr float HALF_VIEW = 0.44299227f;  // tan of half the aerial view's 50° fov

}  // namespace aerial_detail

std::vector<glm::vec3> route_points(const game::track::Track& track,
                                    std::span<const scene::env_probes::Strand> strands) {
    using aerial_detail::to_vec;
    std::vector<glm::vec3> points;
    points.push_back(to_vec(track.start.position));
    for (const auto& checkpoint : track.checkpoints)
        for (const auto& gate : checkpoint.gates) points.push_back(to_vec(gate.center));
    points.push_back(to_vec(track.finish.center));
    for (const auto& strand : strands)
        points.insert(points.end(), strand.points.begin(), strand.points.end());
    return points;
}

std::vector<glm::vec3> thin_route(const std::vector<glm::vec3>& points) {
    const std::size_t stride = (points.size() + ROUTE_POINTS - 1) / ROUTE_POINTS;
    if (stride <= 1) return points;
    std::vector<glm::vec3> kept;
    kept.reserve(ROUTE_POINTS);
    for (std::size_t i = 0; i < points.size(); i += stride) kept.push_back(points[i]);
    return kept;
}

AerialView make_aerial_view(const std::vector<glm::vec3>& points, float now, bool idle_view_allowed) {
    if (points.empty()) common::panic("the aerial view needs at least one point of the route");
    AerialView rig;
    rig.route = thin_route(points);
    std::vector<float> axis(rig.route.size());
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < rig.route.size(); ++i) axis[i] = rig.route[i][k];
        rig.centre[k] = aerial_detail::upper_median(axis);
    }
    rig.last_input_at = now;
    rig.run_started_at = now;
    rig.idle_view_allowed = idle_view_allowed;
    return rig;
}

float framing_distance(AerialView& rig, float aspect) {
    using namespace aerial_detail;
    if (rig.framed_aspect && *rig.framed_aspect == aspect) return rig.framed_distance;
    float most = 80.0f;
    for (int k = 0; k < 72; ++k) {
        const float theta = static_cast<float>(k) * 6.2831855f / 72.0f;
        const float s = std::sin(theta), c = std::cos(theta);
        const glm::vec3 e(EYE_SIDE * s, EYE_RISE, EYE_SIDE * c);
        const glm::vec3 f = -e;
        const glm::vec3 r(c, 0.0f, -s);
        const glm::vec3 u(-EYE_RISE * s, EYE_SIDE, -EYE_RISE * c);
        for (const glm::vec3& p : rig.route) {
            const glm::vec3 v = p - rig.centre;
            const float need = std::max((std::abs(glm::dot(r, v)) + 16.0f) / (HALF_VIEW * aspect),
                                        (std::abs(glm::dot(u, v)) + 16.0f) / HALF_VIEW) -
                               glm::dot(f, v) + 16.0f;
            if (!std::isnan(need)) most = std::max(most, need);
        }
    }
    rig.framed_aspect = aspect;
    rig.framed_distance = most;
    rig.framing_passes += 1;
    return most;
}

Shot step_free(FreeCamera& free, const FreeInput& input, float dt) {
    free.yaw -= input.mouse.x * 0.004f + input.look.x * 2.2f * dt;
    free.pitch = std::clamp(free.pitch + input.mouse.y * 0.004f + input.look.y * 2.2f * dt, -1.5f, 1.5f);
    free.speed_scale = std::clamp(free.speed_scale * std::pow(1.25f, input.wheel_steps), 0.1f, 10.0f);
    const glm::vec3 look(std::sin(free.yaw) * std::cos(free.pitch), std::sin(free.pitch),
                         std::cos(free.yaw) * std::cos(free.pitch));
    glm::vec3 move = input.forward * look +
                     input.right * glm::vec3(-std::cos(free.yaw), 0.0f, std::sin(free.yaw)) +
                     input.vertical * glm::vec3(0.0f, 1.0f, 0.0f);
    if (glm::length(move) > 1.0f) move = glm::normalize(move);
    const glm::vec3 wanted = move * 30.0f * free.speed_scale * (input.fast ? 5.0f : 1.0f);
    free.velocity += (wanted - free.velocity) * (1.0f - std::exp(-dt / 0.12f));
    free.position += free.velocity * dt;
    Shot shot;
    shot.eye = free.position;
    shot.target = free.position + 10.0f * look;
    shot.fov = free.fov;
    return shot;
}

bool toggle_free_camera(AerialView& rig, float now, bool room_racing, bool status_shown) {
    rig.last_input_at = now;
    if (rig.view == VIEW_FREE) {
        rig.view = VIEW_CAR;
        if (rig.last_view_known) {
            rig.blend_from = BlendFrom{rig.last_view, now, rig.distance};
        } else {
            rig.blend_from.reset();
        }
        return !room_racing && !status_shown && !rig.idle_blocked && !rig.idle_pending;
    }
    if (!rig.last_view_known) return false;
    const glm::vec3 d = rig.last_view.target - rig.last_view.eye;
    const float length = glm::length(d);
    float yaw = 0.0f, pitch = 0.0f;
    if (length > 0.0001f) {
        const glm::vec3 dir = d / length;
        yaw = std::atan2(dir.x, dir.z);
        pitch = std::clamp(std::asin(std::clamp(dir.y, -1.0f, 1.0f)), -1.5f, 1.5f);
    }
    rig.free = FreeCamera{rig.last_view.eye, yaw, pitch, rig.last_view.fov, glm::vec3(0.0f), 1.0f};
    rig.view = VIEW_FREE;
    rig.blend_from.reset();
    return false;
}

void end_aerial(AerialView& rig, float now) {
    rig.last_input_at = now;
    if (rig.view != VIEW_AERIAL) return;
    rig.view = VIEW_CAR;
    if (rig.last_view_known) rig.blend_from = BlendFrom{rig.last_view, now, rig.distance};
}

ChosenView choose_view(AerialView& rig, const ViewInput& input) {
    using namespace aerial_detail;
    const float now = input.now;
    const Shot& base = input.base;

    // Nobody at the controls: the view rises over the whole track.
    if (rig.idle_view_allowed && input.permitted && rig.view == VIEW_CAR && !rig.blend_from) {
        bool start = false;
        if (rig.idle_pending) {
            start = now >= std::max(*rig.idle_pending, rig.last_input_at) + 4.0f;
        } else if (!rig.idle_blocked) {
            start = now >= std::max(rig.last_input_at, rig.run_started_at) + 6.0f;
        }
        if (start) {
            rig.view = VIEW_AERIAL;
            // A new rise circles first and blends into the car again.
            rig.follow.primed = false;
            rig.follow.share = 0.0f;
            rig.started_at = now;
            rig.start_angle = std::atan2(base.eye.x - rig.centre.x, base.eye.z - rig.centre.z);
        }
    }

    // The calm copy the aerial view rises from.
    rig.calm_shot =
        rig.calm_shot ? toward(*rig.calm_shot, base, false, 1.0f - std::exp(-3.0f * input.dt)) : base;

    // Without a car to follow the follow starts afresh with the next one.
    if (!input.backdrop_car) {
        rig.follow.primed = false;
        rig.follow.share = 0.0f;
    }

    ChosenView chosen{base, 0.0f};
    if (rig.view == VIEW_AERIAL) {
        const float d = framing_distance(rig, input.aspect);
        const float theta = 6.2831855f * (now - rig.started_at) / 80.0f + rig.start_angle;
        Shot aerial;
        aerial.eye =
            rig.centre + d * glm::vec3(EYE_SIDE * std::sin(theta), EYE_RISE, EYE_SIDE * std::cos(theta));
        aerial.target = rig.centre;
        aerial.fov = 50.0f;
        const float rise = smootherstep(std::clamp((now - rig.started_at) / 3.0f, 0.0f, 1.0f));
        chosen = {toward(*rig.calm_shot, aerial, true, rise), rise};
        rig.distance = rise;
        if (input.backdrop_car)
            chosen.view = follow_backdrop(rig.follow, *input.backdrop_car, chosen.view,
                                          {input.dt, input.clock, input.aspect, rise});
    } else if (rig.view == VIEW_FREE) {
        chosen = {step_free(rig.free, input.free, input.dt), 1.0f};
        rig.distance *= std::exp(-input.dt / 0.6f);
    } else if (rig.blend_from) {
        const float t = smootherstep(std::clamp(now - rig.blend_from->started_at, 0.0f, 1.0f));
        chosen = {toward(rig.blend_from->view, base, false, t), 1.0f - t};
        rig.distance = rig.blend_from->distance * (1.0f - t);
        if (t >= 1.0f) rig.blend_from.reset();
    } else {
        rig.distance = 0.0f;
    }
    rig.last_view = chosen.view;
    rig.last_view_known = true;
    return chosen;
}

}  // namespace client::session::camera
