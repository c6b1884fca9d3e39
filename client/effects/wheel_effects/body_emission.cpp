#include "client/effects/wheel_effects/body_emission.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/car/rocket_flame/rocket_flame.hpp"
#include "client/effects/wheel_effects/world.hpp"

namespace client::effects::wheel_effects {

namespace body_detail {

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

float f(game::sim::Fixed x) {
    return static_cast<float>(x.to_f64());
}

glm::vec3 velocity_at(const game::sim::car::CarState& car, glm::vec3 point) {
    return v3(car.velocity) + glm::cross(v3(car.angular_velocity), point - v3(car.position));
}

glm::quat body_rotation(const game::sim::car::CarState& car) {
    return {f(car.orientation.w), f(car.orientation.x), f(car.orientation.y), f(car.orientation.z)};
}

// Sparks, dust or mist where the body hits or scrapes along something.
void scrape(FxWorld& world, const game::sim::car::CarState& car, const client::audio::SoundTune& tune) {
    const game::sim::car::ImpactInfo& impact = car.impact;
    const float impulse = f(impact.impulse);
    if (impulse < 2000.0f && !impact.scraping) {
        world.scrape_carry = 0.0f;
        return;
    }
    glm::vec3 n = v3(impact.normal);
    if (!(glm::length(n) > 1e-6f)) return;
    n = glm::normalize(n);
    const glm::vec3 p = v3(impact.point);
    if (glm::dot(n, v3(car.position) - p) < 0.0f) n = -n;
    const glm::vec3 at_p = velocity_at(car, p);
    const glm::vec3 vt = at_p - n * glm::dot(at_p, n);
    const float slide = glm::length(vt);
    const float s = impact.scraping ? smooth01((slide - 1.0f) / 5.0f) * slide * tick_s : 0.0f;
    const float h = std::clamp((impulse - 2000.0f) / 600.0f, 0.0f, 30.0f);
    const GroundPlane ground{p, n};
    const auto cloud = [&](const PuffSpec& spec) {
        glm::vec3 vel = world.uniform(0.4f, 1.2f) * n;
        vel += world.uniform(0.2f, 0.5f) * vt;
        vel += world.jitter(0.8f);
        world.puff(spec, p + 0.2f * n, vel, ground, 0.0f);
    };
    if (f(car.body_water_depth) > 0.0f) {
        const std::uint32_t n_mist = count(world.scrape_carry, h + 3.0f * s);
        const PuffSpec mist = mist_spec(tune);
        for (std::uint32_t k = 0; k < n_mist; ++k) cloud(mist);
        world.stats.water[static_cast<std::size_t>(Stream::Splatter)] += n_mist;
        return;
    }
    const SurfaceFx fx = profile(impact.surface, tune);
    if (fx.hard) {
        if (s > 0.0f) {
            Glow& glow = world.glows[4];
            glow.on = 1;
            glow.pos = p + 0.02f * n;
            glow.strength = 1.0f;
        }
        const std::uint32_t made = count(world.scrape_carry, h + 14.0f * s);
        for (std::uint32_t k = 0; k < made; ++k) {
            const float t0 = tick_s * world.unit();
            const glm::vec3 start = world.jitter(0.05f);
            glm::vec3 vel = world.uniform(0.5f, 2.5f) * n;
            vel += world.uniform(0.4f, 0.9f) * vt;
            vel += world.jitter(1.5f + 0.15f * slide);
            Spark spark;
            spark.life = world.uniform(0.25f, 0.6f);
            if (world.unit() < tune.spark_burst) {
                spark.forks = 1;
                spark.fork_at = world.uniform(0.5f, 0.9f) * spark.life;
            }
            spark.vel = vel;
            spark.pos = p + 0.02f * n + start + (vel - vt) * t0;
            spark.age = t0;
            spark.cooled = 0.0f;
            spark.ground = ground;
            world.sparks.push_back(spark);
        }
        world.stats.add(impact.surface, Stream::Sparks, made);
    } else if (fx.dust) {
        const std::uint32_t made = count(world.scrape_carry, 0.3f * h + 1.5f * s);
        for (std::uint32_t k = 0; k < made; ++k) {
            cloud(*fx.dust);
            if (!fx.bits) continue;
            glm::vec3 vel = world.uniform(1.0f, 3.0f) * n;
            vel += world.uniform(0.3f, 0.8f) * vt;
            vel += world.jitter(1.0f);
            world.bit(*fx.bits, p + 0.05f * n, vel, ground, 0.0f);
        }
        world.stats.add(impact.surface, Stream::Dust, made);
        if (fx.bits) world.stats.add(impact.surface, Stream::Bits, made);
    }
}

// The bow spray of a car wading through shallow water.
void wake(FxWorld& world, const game::sim::car::CarState& car, const game::sim::car::CarParams& params,
          const client::audio::SoundTune& tune) {
    const float dw = f(car.body_water_depth);
    const glm::vec3 vel = v3(car.velocity);
    const float sh = std::hypot(vel.x, vel.z);
    if (!(dw > 0.0f && dw <= 0.8f && sh >= 1.0f)) {
        world.wake_carry = 0.0f;
        return;
    }
    const glm::vec3 ahead = glm::vec3(vel.x, 0.0f, vel.z) / sh;
    const glm::vec3 across = glm::vec3(vel.z, 0.0f, -vel.x) / sh;
    const std::uint32_t n = count(
        world.wake_carry, smooth01((sh - 1.0f) / 7.0f) * std::min(4.0f * dw, 1.0f) * 3.0f * sh * tick_s);
    if (n == 0) return;
    float floor = params.hull.rungs.empty() ? 0.0f : std::numeric_limits<float>::max();
    for (const auto& rung : params.hull.rungs) floor = std::min(floor, f(rung.y_low));
    const glm::vec3 here = v3(car.position);
    glm::vec3 bow = here + ahead * f(params.body_max().z);
    bow.y = here.y + (body_rotation(car) * glm::vec3(0.0f, floor, 0.0f)).y + dw;
    const float half = f(params.body_half_size.x);
    const PuffSpec mist = mist_spec(tune);
    for (std::uint32_t k = 0; k < n; ++k) {
        const float w = 2.0f * world.unit() - 1.0f;
        const GroundPlane ground{bow + w * half * across, {0.0f, 1.0f, 0.0f}};
        glm::vec3 v = world.uniform(0.3f, 0.6f) * sh * ahead;
        v += w * world.uniform(0.1f, 0.3f) * sh * across;
        v += glm::vec3(0.0f, world.uniform(0.5f, 1.5f), 0.0f);
        v += world.jitter(0.8f);
        world.puff(mist, ground.point + glm::vec3(0.0f, 0.3f, 0.0f), v, ground, 0.0f);
    }
    world.stats.water[static_cast<std::size_t>(Stream::Splatter)] += n;
}

// The booster's smoke, leaving the drawn flame's two mouths.
void booster(FxWorld& world, const game::sim::car::CarState& car, const game::sim::car::CarParams& params) {
    if (!world.booster_on) return;
    const float throttle = world.booster_throttle;
    GroundPlane ground{v3(car.position) - glm::vec3(0.0f, 1000.0f, 0.0f), {0.0f, 1.0f, 0.0f}};
    for (const game::sim::car::WheelState& wheel : car.wheels) {
        const glm::vec3 n = v3(wheel.contact_normal);
        if (glm::length(n) > 1e-6f) {
            ground = {v3(wheel.contact_point), glm::normalize(n)};
            break;
        }
    }
    const glm::quat rot = body_rotation(car);
    const glm::vec3 here = v3(car.position);
    const glm::vec3 axis = rot * car::rocket_flame::exhaust_axis;
    const auto [left, right] = car::rocket_flame::mouths(params);
    const PuffSpec spec = booster_spec();
    for (const glm::vec3 local : {left, right}) {
        const glm::vec3 nozzle = here + rot * local;
        const glm::vec3 at_nozzle = velocity_at(car, nozzle);
        const std::uint32_t n = count(world.booster_carry, (29.0f * throttle + 26.0f) * tick_s);
        for (std::uint32_t k = 0; k < n; ++k) {
            const float s = world.uniform(0.55f, 1.0f) * (0.6f + 0.9f * throttle);
            const glm::vec3 pos = nozzle + axis * s + world.jitter(0.03f);
            glm::vec3 vel = at_nozzle + world.uniform(4.0f, 9.0f) * axis;
            vel += world.jitter(0.9f);
            const float t0 = tick_s * world.unit();
            world.puff(spec, pos, vel, ground, t0);
        }
    }
}

// The exhausts of the track's pieces: a dithered count instead of a carry.
void exhausts(FxWorld& world) {
    const PuffSpec small = exhaust_spec_small(), big = exhaust_spec_big();
    for (const Exhaust& e : world.exhausts) {
        const float x = std::floor(world.unit() + std::max(0.0f, e.rate) * tick_s);
        const auto n = static_cast<std::uint32_t>(std::clamp(x, 0.0f, 8.0f));
        const float a = e.big ? 0.0f : 0.5f;
        const GroundPlane ground{e.ground, {0.0f, 1.0f, 0.0f}};
        for (std::uint32_t k = 0; k < n; ++k) {
            const float s = (a + (1.0f - a) * world.unit()) * e.length;
            const float speed = e.big ? world.uniform(6.0f, 20.0f) : world.uniform(3.0f, 8.0f);
            const glm::vec3 vel = e.dir * speed + world.jitter(e.big ? 3.0f : 1.2f);
            const float t0 = tick_s * world.unit();
            world.puff(e.big ? big : small, e.pos + e.dir * s, vel, ground, t0);
        }
    }
}

}  // namespace body_detail

void emit_body(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               const client::audio::SoundTune& tune) {
    body_detail::scrape(world, run.car, tune);
    body_detail::wake(world, run.car, params, tune);
    body_detail::booster(world, run.car, params);
    body_detail::exhausts(world);
}

}  // namespace client::effects::wheel_effects
