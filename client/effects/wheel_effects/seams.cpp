#include "client/effects/wheel_effects/seams.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/audio/params.hpp"
#include "client/effects/wheel_effects/world.hpp"

namespace client::wheel_effects {

namespace emission_stand_in {

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

float f(game::sim::Fixed x) {
    return static_cast<float>(x.to_f64());
}

}  // namespace emission_stand_in

void emit_wheel(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
                std::size_t i, float qw, const ::audio::SoundTune& tune) {
    using emission_stand_in::f;
    using emission_stand_in::v3;
    const game::sim::car::CarState& car = run.car;
    const game::sim::car::WheelState& wheel = car.wheels[i];
    WheelFx& fx = world.wheels[i];
    const auto end_both = [&] {
        fx.grounded = false;
        world.marks.end_strip(i);
        world.ruts.end_strip(i);
    };
    const glm::vec3 raw_n = v3(wheel.contact_normal);
    if (f(wheel.load) < 150.0f || !wheel.in_contact || !(glm::length(raw_n) > 1e-6f)) return end_both();
    const glm::vec3 N = glm::normalize(raw_n);
    const glm::vec3 P = v3(wheel.contact_point);
    const glm::quat body(f(car.orientation.w), f(car.orientation.x), f(car.orientation.y),
                         f(car.orientation.z));
    const float steer = f(wheel.steer_angle);
    glm::vec3 F = body * glm::vec3(std::sin(steer), 0.0f, std::cos(steer));
    F -= N * glm::dot(F, N);
    if (!(glm::length(F) > 1e-6f)) return end_both();
    F = glm::normalize(F);
    const glm::vec3 S = glm::cross(N, F);
    const glm::vec3 V = v3(car.velocity) + glm::cross(v3(car.angular_velocity), P - v3(car.position));
    const float speed = glm::length(V);
    const bool on_skis = world.skis[i];
    const float h = f(wheel.water_depth);
    const SurfaceFx prof = h > 0.0f ? water_fx() : profile(wheel.surface, tune);
    const float r = f(params.wheels[i].radius);
    const float v = f(wheel.road_speed);
    const float omega = f(wheel.omega);
    glm::vec3 sv;
    float I = 0.0f;
    if (on_skis) {
        sv = S * glm::dot(V, S);
    } else {
        const float alpha = std::clamp(f(wheel.tire.alpha), -1.2f, 1.2f);
        sv = S * (std::tan(alpha) * std::max(std::abs(v), 2.5f)) + F * (v - r * omega);
        if (const auto slide = ::audio::tyre_slide(wheel, tune)) I = slide->amount;
    }
    const float load = f(wheel.load);
    const float Lf = std::clamp(load / qw, 0.3f, 2.0f);
    const float D = smooth01((speed - 2.0f) / 12.0f) * speed * 0.005f * Lf;
    const float A = glm::length(sv) * 0.005f * I * Lf;
    const float B = fx.grounded ? 0.0f : 4.0f * std::max(0.0f, load / qw - 1.8f);
    fx.grounded = true;
    const float half_width = on_skis ? 0.09f : f(params.wheels[i].width) * 0.5f;
    const float patch_length = on_skis ? 1.08f : 0.16f;
    const glm::vec3 d = speed > 0.1f ? V / speed : F;
    const GroundPlane ground =
        h > 0.0f ? GroundPlane{P + glm::vec3(0.0f, h, 0.0f), {0.0f, 1.0f, 0.0f}} : GroundPlane{P, N};
    const auto start = [&](float k, float& t0) {
        t0 = 0.005f * world.unit();
        const float across = (2.0f * world.unit() - 1.0f) * half_width;
        const float along = (2.0f * world.unit() - 1.0f) * patch_length * 0.5f;
        return P + k * N + along * F + across * S - t0 * V;
    };
    const game::track::SurfaceKind kind = wheel.surface;
    // Tyre smoke.
    {
        const std::uint32_t n = count(fx.carries[SmokeSlot], on_skis ? 0.0f : prof.smoke * A);
        PuffSpec spec = prof.smoke_spec;
        spec.rise = -tune.haze_settle;
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = start(0.12f, t0);
            glm::vec3 vel = world.uniform(0.3f, 0.9f) * N + 0.1f * sv;
            vel += world.uniform(0.15f, 0.35f) * V;
            vel += world.jitter(0.6f);
            world.puff(spec, pos, vel, ground, t0);
        }
        if (h > 0.0f)
            world.stats.water[static_cast<std::size_t>(Stream::Smoke)] += n;
        else
            world.stats.add(kind, Stream::Smoke, n, on_skis);
    }
    // Dust.
    if (prof.dust) {
        const std::uint32_t n = count(fx.carries[DustSlot], prof.slide_dust * A + prof.roll_dust * D + B);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = start(0.15f, t0) - 0.2f * d;
            glm::vec3 vel = world.uniform(0.4f, 1.4f) * N;
            vel += world.uniform(0.1f, 0.25f) * sv;
            vel += world.uniform(0.25f, 0.5f) * V;
            vel += world.jitter(0.8f);
            world.puff(*prof.dust, pos, vel, ground, t0);
        }
        world.stats.add(kind, Stream::Dust, n, on_skis);
    }
    // The tyre mark.
    world.ruts.end_strip(i);
    if (speed < 0.3f) return world.marks.end_strip(i);
    const float m_roll = smooth01((speed - 0.3f) / 1.2f) * std::min(Lf, 1.5f) * prof.roll_mark;
    const float m_skid = prof.skid_mark * I;
    const float opacity = std::min(1.0f, std::max(m_skid, m_roll));
    if (opacity < 0.03f) return world.marks.end_strip(i);
    Rgb colour = mark_colour(prof.mark_tint);
    float w = 2.0f * (on_skis ? 0.09f : half_width);
    if (on_skis && prof.smoke > 0.0f) {
        colour = {159, 159, 162};
        w = 0.022f;
    }
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) return world.marks.end_strip(i);
    MarkPoint point;
    point.position = P;
    point.normal = N;
    point.half_width = 0.5f * (w * std::abs(glm::dot(F, d)) + patch_length * std::abs(glm::dot(S, d)));
    point.opacity = opacity;
    point.lift = 0.02f;
    const Underfoot& under = world.underfoot[i];
    const float laid = world.marks.lay(i, kind, packed(colour), under.kind, under.index, under.carry(point));
    world.stats.mark_metres[static_cast<std::size_t>(kind)] += laid;
}

void shed_coat(FxWorld&, const game::race::RunState&, const game::sim::car::CarParams&, std::size_t,
               const ::audio::SoundTune&) {}

void emit_body(FxWorld&, const game::race::RunState&, const game::sim::car::CarParams&,
               const ::audio::SoundTune&) {}

}  // namespace client::wheel_effects
