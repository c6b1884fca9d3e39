#include "client/effects/wheel_effects/world.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "client/effects/wheel_effects/body_emission.hpp"
#include "client/effects/wheel_effects/emission.hpp"

namespace client::effects::wheel_effects {

namespace world_detail {

constexpr float two_pi = 6.2831855f;

glm::vec3 f3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

glm::quat q4(const game::sim::Quat& q) {
    return {static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
            static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64())};
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Removes the entries `gone` says, keeping the order of the rest.
template <typename T, typename Gone>
void keep_if_not(std::vector<T>& list, Gone gone) {
    list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
}

template <typename T>
void keep_newest(std::vector<T>& list, std::size_t most) {
    if (list.size() > most)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - most));
}

// The carrier a wheel stands on: the hit nearest the contact point of a ray
// cast down through it, against the track and the movers near it.
Underfoot probe(const game::sim::car::WheelState& wheel, const game::track::Track& track,
                std::uint64_t tick) {
    Underfoot best;
    const glm::vec3 n = f3(wheel.contact_normal);
    const glm::vec3 p = f3(wheel.contact_point);
    if (!(glm::length(n) > 1e-6f)) return best;
    const glm::vec3 origin = p + 0.3f * glm::normalize(n);
    const glm::vec3 down = -glm::normalize(n);
    const auto fixed_origin = game::sim::Vec3::from_f32(origin.x, origin.y, origin.z);
    const auto fixed_down = game::sim::Vec3::from_f32(down.x, down.y, down.z);
    const auto reach = game::sim::Fixed::from_f32(0.6f);
    float nearest = std::numeric_limits<float>::infinity();
    if (auto hit = track.collision.raycast(fixed_origin, fixed_down, reach))
        nearest = std::abs(static_cast<float>(hit->distance.to_f64()) - 0.3f);
    for (std::size_t m = 0; m < track.movers.size(); ++m) {
        const game::sim::movers::Mover& mover = track.movers[m];
        if (!mover.world) continue;
        const game::sim::collision::Box box = mover.world_bounds();
        const glm::vec3 lo = f3(box.min), hi = f3(box.max);
        if (p.x + 0.6f < lo.x || p.x - 0.6f > hi.x || p.y + 0.6f < lo.y || p.y - 0.6f > hi.y ||
            p.z + 0.6f < lo.z || p.z - 0.6f > hi.z)
            continue;
        const game::sim::movers::MoverPose pose = mover.pose(tick, 3);
        const game::sim::Quat back = pose.orientation.conjugate();
        const auto local_origin = back.rotate(fixed_origin - pose.position);
        const auto local_down = back.rotate(fixed_down);
        const auto hit = mover.world->raycast(local_origin, local_down, reach);
        if (!hit) continue;
        const float off = std::abs(static_cast<float>(hit->distance.to_f64()) - 0.3f);
        if (off < nearest) {
            nearest = off;
            best.kind = 1;
            best.index = m;
            best.rotation = q4(pose.orientation);
            best.position = f3(pose.position);
        }
    }
    return best;
}

}  // namespace world_detail

float Puff::current_radius() const {
    return radius + grow * (1.0f - std::exp(-age / grow_secs));
}

MarkPoint Underfoot::carry(const MarkPoint& point) const {
    if (kind == 0) return point;
    MarkPoint out = point;
    const glm::quat back = glm::conjugate(rotation);
    out.position = back * (point.position - position);
    out.normal = back * point.normal;
    return out;
}

std::uint32_t count(float& carry, float amount) {
    float x = std::max(0.0f, amount) + carry;
    x = std::min(x, 8.0f);
    const float n = std::floor(x);
    carry = x - n;
    return static_cast<std::uint32_t>(n);
}

float smooth01(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return (3.0f - 2.0f * c) * c * c;
}

std::uint64_t FxWorld::next() {
    std::uint64_t x = rng;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng = x;
    return x * 0x2545F4914F6CDD1Dull;
}

float FxWorld::unit() {
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
}

glm::vec3 FxWorld::jitter(float k) {
    const float x = k * (2.0f * unit() - 1.0f);
    const float y = k * (2.0f * unit() - 1.0f);
    const float z = k * (2.0f * unit() - 1.0f);
    return {x, y, z};
}

void FxWorld::puff(const PuffSpec& s, glm::vec3 pos, glm::vec3 vel, const GroundPlane& ground, float t0) {
    using world_detail::lerp;
    const float u1 = unit(), u2 = unit(), u3 = unit(), u4 = unit(), u5 = unit(), u6 = unit();
    Puff p;
    const float k = 1.0f + 0.08f * (2.0f * u1 - 1.0f);
    for (std::size_t c = 0; c < 3; ++c)
        p.color[c] = static_cast<std::uint8_t>(std::clamp(static_cast<float>(s.color[c]) * k, 0.0f, 255.0f));
    p.life = lerp(s.life_min, s.life_max, u2);
    p.radius = lerp(s.size_min, s.size_max, u3) * 0.5f;
    p.grow = s.grow * (0.8f + 0.4f * u4);
    p.angle = world_detail::two_pi * u5;
    p.spin = 0.6f * (2.0f * u6 - 1.0f);
    p.pos = pos + vel * t0;
    p.vel = vel;
    p.age = t0;
    p.grow_secs = s.grow_secs;
    p.opacity = s.opacity;
    p.drag = s.drag;
    p.rise = s.rise;
    p.ground = ground;
    puffs.push_back(p);
}

void FxWorld::bit(const BitSpec& s, glm::vec3 pos, glm::vec3 vel, const GroundPlane& ground, float t0) {
    using world_detail::lerp;
    const std::uint64_t first = next();
    const float u2 = unit(), u3 = unit(), u4 = unit();
    Bit b;
    b.color = s.colors[static_cast<std::size_t>((first >> 32) % 3)];
    b.radius = lerp(s.size_min, s.size_max, u2) * 0.5f;
    b.angle = world_detail::two_pi * u3;
    b.spin = s.spin * (2.0f * u4 - 1.0f);
    b.pos = pos + vel * t0;
    b.vel = vel;
    b.age = t0;
    b.opacity = s.opacity;
    b.drag = s.drag;
    b.bounce = s.bounce;
    b.skid = s.skid;
    b.ground = ground;
    bits.push_back(b);
}

std::vector<Spark> FxWorld::advance() {
    const float fade = tune.landed_fade;
    world_detail::keep_if_not(puffs, [](Puff& p) {
        p.age += tick_s;
        if (p.age >= p.life) return true;
        const float k = std::exp(-tick_s * p.drag);
        p.vel = p.vel * k + glm::vec3(0.0f, 1.0f, 0.0f) * (p.rise * tick_s);
        p.pos += p.vel * tick_s;
        const float r = p.current_radius();
        const float d = glm::dot(p.pos - p.ground.point, p.ground.normal);
        if (d < 0.3f * r) {
            p.pos += p.ground.normal * (0.3f * r - d);
            const float vn = glm::dot(p.vel, p.ground.normal);
            if (vn < 0.0f) p.vel -= p.ground.normal * vn;
        }
        return false;
    });
    world_detail::keep_if_not(bits, [fade](Bit& b) {
        b.age += tick_s;
        if (b.landed != 0) return b.age - b.landed_at >= fade;
        if (b.age >= 6.0f) return true;
        b.vel = glm::vec3(b.vel.x, b.vel.y - 0.04905f, b.vel.z) * std::exp(-tick_s * b.drag);
        b.angle += b.spin * tick_s;
        b.pos += b.vel * tick_s;
        const glm::vec3 n = b.ground.normal;
        const float h = glm::dot(b.pos - b.ground.point, n) - 0.6f * b.radius;
        if (h < 0.0f) {
            b.pos -= n * h;
            const float vn = glm::dot(b.vel, n);
            if (vn < 0.0f) {
                b.vel = b.skid * (b.vel - n * vn) - n * (vn * b.bounce);
                if (-vn * b.bounce < 1.0f) {
                    b.vel = glm::vec3(0.0f);
                    b.landed = 1;
                    b.landed_at = b.age;
                }
            }
        }
        return false;
    });
    std::vector<Spark> splitting;
    const float skid = tune.spark_skid, bounce = tune.spark_bounce;
    world_detail::keep_if_not(sparks, [&](Spark& s) {
        s.age += tick_s;
        if (s.age >= s.life) return true;
        s.vel.y -= 0.04905f;
        s.vel *= 0.9985011f;
        s.pos += s.vel * tick_s;
        const glm::vec3 n = s.ground.normal;
        const float d = glm::dot(s.pos - s.ground.point, n);
        if (d < 0.0f) {
            s.pos -= n * d;
            const float vn = glm::dot(s.vel, n);
            if (vn < 0.0f) s.vel = skid * (s.vel - n * vn) - n * (vn * bounce);
        }
        if (s.forks == 1 && s.age >= s.fork_at) {
            splitting.push_back(s);
            return true;
        }
        return false;
    });
    return splitting;
}

void FxWorld::burst(const std::vector<Spark>& splitting) {
    for (const Spark& parent : splitting) {
        const int n = std::max(1, static_cast<int>(std::round(tune.spark_burst_count * uniform(0.6f, 1.4f))));
        for (int i = 0; i < n; ++i) {
            glm::vec3 dir{2.0f * unit() - 1.0f, 0.0f, 0.0f};
            dir.y = 2.0f * unit() - 1.0f;
            dir.z = 2.0f * unit() - 1.0f;
            const float len = glm::length(dir);
            dir = len > 0.001f ? dir / len : glm::vec3(0.0f, 1.0f, 0.0f);
            const float speed = uniform(0.5f, 1.2f) * tune.spark_burst_speed;
            const float keep = uniform(0.3f, 0.7f);
            const float life = uniform(0.05f, 0.14f);
            Spark child;
            child.pos = parent.pos;
            child.vel = parent.vel * keep + dir * speed;
            child.age = 0.0f;
            child.life = life;
            child.ground = parent.ground;
            child.cooled = 0.2f;
            child.forks = 0;
            sparks.push_back(child);
        }
    }
}

void FxWorld::cap() {
    world_detail::keep_newest(puffs, max_puffs);
    world_detail::keep_newest(bits, max_bits);
    world_detail::keep_newest(sparks, max_sparks);
}

void FxWorld::step_run(const game::race::RunState& run, const game::track::Track& track,
                       const game::sim::car::CarParams& params, const client::audio::SoundTune& knobs) {
    using world_detail::f3;
    const game::sim::car::CarState& car = run.car;
    // 1. Flags of this step.
    skis = {run.effects.skis_front, run.effects.skis_front, run.effects.skis_rear, run.effects.skis_rear};
    booster_on = show_booster || run.effects.rocket_left > 0;
    booster_throttle = std::clamp(static_cast<float>(car.ecu_throttle.to_f64()), 0.0f, 1.0f);
    if (run.phase == game::race::Phase::Finished) {
        skis = {};
        booster_on = false;
    }
    // 2. What each wheel stands on.
    const std::uint64_t previous_tick = car.tick > 0 ? car.tick - 1 : 0;
    for (std::size_t w = 0; w < 4 && w < car.wheels.size(); ++w)
        underfoot[w] =
            car.wheels[w].in_contact ? world_detail::probe(car.wheels[w], track, previous_tick) : Underfoot{};
    // 3.
    tune = knobs;
    car_vel = f3(car.velocity);
    for (Glow& g : glows) g.on = 0;
    // 4.
    burst(advance());
    // 5. A teleport ends every strip.
    const glm::vec3 here = f3(car.position);
    if (last_car_pos && glm::distance(here, *last_car_pos) > 5.0f) {
        for (std::size_t w = 0; w < 4; ++w) {
            marks.end_strip(w);
            ruts.end_strip(w);
        }
        wheels = {};
    }
    last_car_pos = here;
    // 6. The wheels.
    const float qw = static_cast<float>(params.mass.to_f64()) * 9.81f * 0.25f;
    for (std::size_t w = 0; w < 4 && w < car.wheels.size(); ++w) {
        emit_wheel(*this, run, params, w, qw, tune);
        shed_coat(*this, run, params, w, tune);
    }
    // 7. The body.
    emit_body(*this, run, params, tune);
    cake_body(run, params);
    // 8.
    cap();
    // 9.
    booster_on = false;
    underfoot = {};
    // 10. Marks on carriers that are no more.
    for (Marks* layer : {&marks, &ruts}) {
        const auto gone = [&](std::uint64_t kind, std::uint64_t index) {
            if (kind == 1) return index >= track.movers.size();
            if (kind == 2) return true;  // the probe finds no loose bodies, so no mark rides one
            return false;
        };
        for (MarkChunk& chunk : layer->chunks)
            if (gone(chunk.carrier_kind, chunk.carrier_index) && !chunk.vertices.empty()) {
                chunk.vertices.clear();
                chunk.dirty = true;
            }
        for (std::size_t w = 0; w < 4; ++w) {
            const MarkLane& lane = layer->lanes[w];
            if (lane.surface && gone(lane.carrier_kind, lane.carrier_index)) layer->end_strip(w);
        }
    }
}

// Each wheel turning on mud out of the water throws mud onto the body in
// proportion to how fast its tread runs (capped at 20 m/s): four wheels at
// 20 m/s cover it in ten seconds. Water over 5 cm deep at the body or a wheel
// washes it off in five seconds standing, one at speed.
void FxWorld::cake_body(const game::race::RunState& run, const game::sim::car::CarParams& params) {
    constexpr float whole_at = 800.0f;  // tread metres, summed over the wheels, that cover the body
    const game::sim::car::CarState& car = run.car;
    const float speed = glm::length(world_detail::f3(car.velocity));
    float depth = static_cast<float>(car.body_water_depth.to_f64());
    float thrown = 0.0f;
    for (std::size_t w = 0; w < 4 && w < car.wheels.size() && w < params.wheels.size(); ++w) {
        const auto& wheel = car.wheels[w];
        const float wheel_depth = static_cast<float>(wheel.water_depth.to_f64());
        depth = std::max(depth, wheel_depth);
        if (!wheel.in_contact || wheel.surface != game::track::SurfaceKind::Mud || wheel_depth > 0.0f)
            continue;
        const float tread =
            std::abs(static_cast<float>(wheel.omega.to_f64() * params.wheels[w].radius.to_f64()));
        thrown += std::min(std::max(tread, speed), 20.0f);
    }
    body_mud += tick_s * thrown / whole_at;
    if (depth > 0.05f) body_mud -= tick_s * (0.2f + 0.8f * std::min(speed / 20.0f, 1.0f));
    body_mud = std::clamp(body_mud, 0.0f, 1.0f);
}

void FxWorld::reset() {
    body_mud = 0.0f;
    puffs.clear();
    bits.clear();
    sparks.clear();
    wheels = {};
    scrape_carry = wake_carry = booster_carry = 0.0f;
    last_car_pos.reset();
    marks.clear();
    ruts.clear();
    skis = {};
}

}  // namespace client::effects::wheel_effects
