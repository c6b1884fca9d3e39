#include "client/effects/wheel_effects/emission.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/audio/params.hpp"
#include "client/effects/wheel_effects/world.hpp"

namespace client::effects::wheel_effects {

namespace emission_detail {

constexpr float two_pi = 6.2831855f;
constexpr float to_rad = 0.017453292f;

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

float f(game::sim::Fixed x) {
    return static_cast<float>(x.to_f64());
}

glm::quat body_rotation(const game::sim::car::CarState& car) {
    return {f(car.orientation.w), f(car.orientation.x), f(car.orientation.y), f(car.orientation.z)};
}

// The hub's rotation in the world: the body's, turned by the steering about
// the car's up axis and leant by the camber about its length, as the car
// step turns it.
glm::quat hub_rotation(const game::sim::car::CarState& car, const game::sim::car::WheelParams& wp,
                       const game::sim::car::WheelState& ws) {
    const glm::quat steer = glm::angleAxis(-f(ws.steer_angle), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat lean = glm::angleAxis(-f(wp.side) * f(wp.static_camber), glm::vec3(0.0f, 0.0f, 1.0f));
    return body_rotation(car) * steer * lean;
}

// The car's velocity at a point, as a rigid body.
glm::vec3 velocity_at(const game::sim::car::CarState& car, glm::vec3 point) {
    return v3(car.velocity) + glm::cross(v3(car.angular_velocity), point - v3(car.position));
}

float sign(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// How the wheel meets the ground this tick.
struct Contact {
    glm::vec3 P{0.0f}, N{0.0f}, F{0.0f}, S{0.0f}, V{0.0f}, sv{0.0f}, d{0.0f};
    float speed = 0, slide = 0;  // |V|, |sv|
    float I = 0, Lf = 0, D = 0, G = 0, A = 0, B = 0;
    float half_width = 0, patch_length = 0;
    float h = 0;  // water depth
    bool on_skis = false;
    GroundPlane ground;
    SurfaceFx prof;
    game::track::SurfaceKind kind{};
};

// Where a particle of the contact patch starts, with its birth offset t0:
// where the contact was t0 before the end of the tick.
glm::vec3 patch_start(FxWorld& world, const Contact& c, float k, float across_half, float length, float& t0) {
    t0 = tick_s * world.unit();
    const float across = (2.0f * world.unit() - 1.0f) * across_half;
    const float along = (2.0f * world.unit() - 1.0f) * length * 0.5f;
    return c.P + k * c.N + along * c.F + across * c.S - t0 * c.V;
}

glm::vec3 tyre_patch(FxWorld& world, const Contact& c, float k, float& t0) {
    return patch_start(world, c, k, c.half_width, c.patch_length, t0);
}

// A ski's thin edge, 1.08 m long.
glm::vec3 ski_patch(FxWorld& world, const Contact& c, float k, float& t0) {
    return patch_start(world, c, k, 0.011f, 1.08f, t0);
}

void count_ground(FxWorld& world, const Contact& c, Stream stream, std::uint32_t n) {
    world.stats.add(c.kind, stream, n, c.on_skis);
}

// The ramp from `from` to `full`, at least 0.1 m/s wide.
float ramp(float x, float from, float full) {
    return smooth01((x - from) / (std::max(full, from + 0.1f) - from));
}

// Ground emitters 1 to 6: smoke, dust, bits, clods, splatter and spray.
void emit_ground(FxWorld& world, WheelFx& fx, const Contact& c, float wheel_radius,
                 const client::audio::SoundTune& tune) {
    const SurfaceFx& prof = c.prof;
    // 1. Tyre smoke.
    {
        const std::uint32_t n = count(fx.carries[SmokeSlot], c.on_skis ? 0.0f : prof.smoke * c.A);
        PuffSpec spec = prof.smoke_spec;
        spec.rise = -tune.haze_settle;
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.12f, t0);
            glm::vec3 vel = world.uniform(0.3f, 0.9f) * c.N + 0.1f * c.sv;
            vel += world.uniform(0.15f, 0.35f) * c.V;
            vel += world.jitter(0.6f);
            world.puff(spec, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Smoke, n);
    }
    // 2. Dust, from a little behind the patch.
    if (prof.dust) {
        const std::uint32_t n =
            count(fx.carries[DustSlot], prof.slide_dust * c.A + prof.roll_dust * c.D + c.B);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.15f, t0) - 0.2f * c.d;
            glm::vec3 vel = world.uniform(0.4f, 1.4f) * c.N;
            vel += world.uniform(0.1f, 0.25f) * c.sv;
            vel += world.uniform(0.25f, 0.5f) * c.V;
            vel += world.jitter(0.8f);
            world.puff(*prof.dust, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Dust, n);
    }
    // 3. Bits: slid off by the slide, or kicked up by a landing or a glide.
    if (prof.bits) {
        const float slid = prof.slide_bits * c.A;
        const float total = slid + prof.glide_bits * c.G + c.B;
        const std::uint32_t n = count(fx.carries[BitsSlot], total);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.03f, t0);
            glm::vec3 vel{0.0f};
            if (slid > world.unit() * total) {
                float up = world.uniform(0.5f, 1.5f);
                up += world.uniform(0.15f, 0.45f) * c.slide;
                vel = up * c.N;
                vel += world.uniform(0.35f, 0.8f) * c.sv;
                vel += world.jitter(0.5f + 0.2f * c.slide);
            } else {
                vel = world.uniform(1.0f, 3.0f) * c.N;
                vel += world.uniform(0.05f, 0.3f) * c.V;
                vel += world.uniform(-1.0f, 1.0f) * c.S;
            }
            world.bit(*prof.bits, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Bits, n);
    }
    // 4. Clods.
    if (prof.clods) {
        const std::uint32_t n = count(fx.carries[ClodsSlot], prof.clods->share * c.A);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.03f, t0);
            float up = world.uniform(0.5f, 1.2f);
            up += world.uniform(0.1f, 0.35f) * c.slide;
            glm::vec3 vel = up * c.N;
            vel += world.uniform(0.3f, 0.7f) * c.sv;
            vel += world.jitter(0.6f);
            world.bit(prof.clods->spec, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Bits, n);
    }
    // 5. Mud drops.
    if (prof.splatter) {
        const Splatter& s = *prof.splatter;
        const std::uint32_t n =
            count(fx.carries[SplatterSlot], s.glide_share * c.G + s.slide_share * c.A + c.B);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.05f, t0);
            glm::vec3 vel = (world.uniform(1.0f, 3.0f) + 0.06f * c.speed) * c.N;
            vel += world.uniform(0.1f, 0.5f) * c.V;
            vel += world.uniform(0.3f, 0.7f) * c.sv;
            vel += world.uniform(-0.8f, 0.8f) * c.S;
            vel += world.jitter(0.5f);
            world.bit(s.spec, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Splatter, n);
    }
    // 6. Water spray, while the wheel is not under water.
    if (prof.spray > 0.0f && c.h <= 2.0f * wheel_radius) {
        const float wading = smooth01((c.speed - 3.0f) / 15.0f) * c.speed * tick_s * c.Lf + c.A;
        const std::uint32_t n = count(fx.carries[SplatterSlot],
                                      2.0f * c.B + prof.spray * (1.0f + std::min(4.0f * c.h, 1.0f)) * wading);
        const PuffSpec mist = mist_spec(tune);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = tyre_patch(world, c, 0.25f, t0) + glm::vec3(0.0f, c.h, 0.0f);
            glm::vec3 vel = world.uniform(0.3f, 0.6f) * c.V;
            vel += world.uniform(0.3f, 1.0f) * c.N;
            vel += world.jitter(0.5f);
            world.puff(mist, pos, vel, c.ground, t0);
        }
        world.stats.water[static_cast<std::size_t>(Stream::Splatter)] += n;
    }
}

// The wheel's tread as the roost and the coat see it.
struct Tread {
    glm::vec3 C{0.0f}, Vc{0.0f};
    float sgn = 0, w = 0, radius = 0, half_width = 0;
};

// One roost particle's position, velocity and t0 (eight draws).
void roost_particle(FxWorld& world, const Contact& c, const Tread& t, float from, float to, glm::vec3& pos,
                    glm::vec3& vel, float& t0) {
    const float u1 = world.unit(), u2 = world.unit(), u3 = world.unit(), u4 = world.unit(), u5 = world.unit(),
                u6 = world.unit(), u7 = world.unit(), u8 = world.unit();
    const float theta = from + u1 * (to - from);
    const glm::vec3 rear = -t.sgn * c.F;
    const glm::vec3 r = -c.N * std::cos(theta) + rear * std::sin(theta);
    pos = t.C + t.radius * r + c.S * ((2.0f * u7 - 1.0f) * t.half_width);
    pos += c.N * std::max(0.0f, 0.03f - glm::dot(pos - c.P, c.N));
    const glm::vec3 along = glm::cross(c.S, r);
    vel = t.Vc + t.sgn * (0.7f + 0.45f * u2) * t.w * along + (0.5f + u3) * t.w * world.tune.roost_out * r +
          0.4f * glm::vec3(2.0f * u4 - 1.0f, 2.0f * u5 - 1.0f, 2.0f * u6 - 1.0f);
    t0 = tick_s * u8;
}

// 7. The roost a tread running faster than the ground throws back.
void emit_roost(FxWorld& world, WheelFx& fx, const Contact& c, const game::race::RunState& run,
                const game::sim::car::CarParams& params, std::size_t i,
                const client::audio::SoundTune& tune) {
    const SurfaceFx& prof = c.prof;
    const game::sim::car::WheelState& wheel = run.car.wheels[i];
    const float r = f(params.wheels[i].radius);
    const float omega = f(wheel.omega);
    const float v = f(wheel.road_speed);
    const float vt = std::abs(omega) * r;
    const float sgn = sign(omega);
    const float excess = std::max(0.0f, sgn * (r * omega - v));
    const float R = (tune.roost_spin * excess + vt) * ramp(vt, tune.roost_from_ms, tune.roost_full_ms) *
                    prof.roost * c.Lf * tick_s;
    if (!(R > 0.0f)) return;
    Tread t;
    t.C = v3(run.car.wheel_center(params, i));
    t.Vc = velocity_at(run.car, t.C);
    t.sgn = sgn;
    t.w = std::min(tune.roost_most, vt * tune.roost_speed);
    t.radius = r;
    t.half_width = f(params.wheels[i].width) * 0.5f;
    const float from = tune.roost_from_deg * to_rad;
    const float to = std::max(tune.roost_from_deg, tune.roost_to_deg) * to_rad;
    const GroundPlane ground{c.P, c.N};
    const auto tread = [&](std::uint32_t n) { world.stats.tread[static_cast<std::size_t>(c.kind)] += n; };
    if (prof.dust) {
        const std::uint32_t n = count(fx.carries[RoostPuffs], tune.roost_puffs * prof.slide_dust * R);
        for (std::uint32_t k = 0; k < n; ++k) {
            glm::vec3 pos, vel;
            float t0 = 0.0f;
            roost_particle(world, c, t, from, to, pos, vel, t0);
            world.puff(*prof.dust, pos, vel * tune.tread_puff_speed, ground, t0);
        }
        count_ground(world, c, Stream::Dust, n);
        tread(n);
    }
    const auto debris = [&](std::size_t slot, float factor, const BitSpec& spec, Stream stream) {
        const std::uint32_t n = count(fx.carries[slot], factor * tune.roost_bits * R);
        for (std::uint32_t k = 0; k < n; ++k) {
            glm::vec3 pos, vel;
            float t0 = 0.0f;
            roost_particle(world, c, t, from, to, pos, vel, t0);
            world.bit(spec, pos, vel, ground, t0);
        }
        count_ground(world, c, stream, n);
        tread(n);
    };
    if (prof.bits) debris(RoostBits, prof.slide_bits, *prof.bits, Stream::Bits);
    if (prof.clods) debris(RoostClods, prof.clods->share, prof.clods->spec, Stream::Bits);
    if (prof.splatter)
        debris(RoostSplatter, prof.splatter->slide_share, prof.splatter->spec, Stream::Splatter);
}

// What a ski raises: sparks on hard ground, shavings on wood and plastic,
// spray on ice.
void emit_ski(FxWorld& world, WheelFx& fx, const Contact& c, std::size_t i,
              const client::audio::SoundTune& tune) {
    const float SD = ramp(c.speed, tune.ski_fx_from_ms, tune.ski_fx_full_ms) * c.speed * tick_s * c.Lf;
    if (c.h <= 0.0f) world.stats.ski_metres[static_cast<std::size_t>(c.kind)] += SD;
    const SkiFx& ski = c.prof.ski;
    if (std::holds_alternative<ski::Sparks>(ski) || std::holds_alternative<ski::DirtSparks>(ski)) {
        const float factor = std::holds_alternative<ski::Sparks>(ski) ? 1.0f : tune.ski_sparks_dirt;
        if (SD > 0.0f && factor > 0.0f) {
            Glow& glow = world.glows[i];
            glow.on = 1;
            glow.pos = c.P + 0.01f * c.N;
            glow.strength = factor * (0.5f + 0.5f * smooth01(c.A / 0.02f));
        }
        const std::uint32_t n = count(fx.carries[SkiSparksSlot],
                                      factor * (SD * tune.ski_sparks_run + c.A * tune.ski_sparks_edge));
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 start = ski_patch(world, c, 0.01f, t0);
            const float keep = std::min(1.0f, world.uniform(0.6f, 1.4f) * tune.ski_spark_keep);
            const float a = world.uniform(0.3f, 0.8f);
            const float b = world.uniform(0.2f, 1.0f);
            const glm::vec3 jitter = world.jitter(0.6f + 0.1f * c.speed);
            Spark s;
            s.life = world.uniform(0.4f, 1.8f) * tune.ski_spark_life;
            if (world.unit() < tune.spark_burst) {
                s.forks = 1;
                s.fork_at = world.uniform(0.5f, 0.9f) * s.life;
            }
            s.vel = keep * c.V + a * c.sv + b * tune.ski_spark_rise * c.N + jitter;
            s.pos = start + s.vel * t0;
            s.age = t0;
            s.cooled = 0.0f;
            s.ground = c.ground;
            world.sparks.push_back(s);
        }
        count_ground(world, c, Stream::Sparks, n);
    } else if (const auto* shavings = std::get_if<ski::Shavings>(&ski)) {
        const std::uint32_t n =
            count(fx.carries[BitsSlot], SD * tune.ski_shavings_run + c.A * tune.ski_shavings_edge);
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = ski_patch(world, c, 0.01f, t0);
            glm::vec3 vel = world.uniform(0.3f, 0.7f) * c.V;
            vel += world.uniform(0.3f, 0.8f) * c.sv;
            vel += world.uniform(0.3f, 1.2f) * c.N;
            vel += world.jitter(0.5f);
            world.bit(shavings->bits, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Bits, n);
        PuffSpec scuff = shavings->dust;
        scuff.rise = -tune.haze_settle;
        const std::uint32_t m = count(fx.carries[DustSlot], c.A * tune.ski_scuff_edge);
        for (std::uint32_t k = 0; k < m; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = ski_patch(world, c, 0.07f, t0);
            glm::vec3 vel = world.uniform(0.2f, 0.4f) * c.V + 0.15f * c.sv;
            vel += world.uniform(0.2f, 0.6f) * c.N;
            vel += world.jitter(0.4f);
            world.puff(scuff, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Dust, m);
    } else if (std::holds_alternative<ski::IceSpray>(ski)) {
        const std::uint32_t n =
            count(fx.carries[BitsSlot], SD * tune.ski_ice_spray_run + c.A * tune.ski_ice_spray_edge);
        const BitSpec spray = ice_spray_spec();
        for (std::uint32_t k = 0; k < n; ++k) {
            float t0 = 0.0f;
            const glm::vec3 pos = ski_patch(world, c, 0.01f, t0);
            glm::vec3 vel = world.uniform(0.4f, 0.9f) * c.sv;
            vel += world.uniform(0.2f, 0.5f) * c.V;
            vel += world.uniform(0.5f, 1.5f) * c.N;
            vel += world.jitter(0.5f);
            world.bit(spray, pos, vel, c.ground, t0);
        }
        count_ground(world, c, Stream::Bits, n);
    }
}

// The tyre mark: faint where a tyre rolls over soft ground, dark where it
// slides, a grey scratch where a ski runs over hard ground.
void lay_mark(FxWorld& world, const Contact& c, std::size_t i) {
    world.ruts.end_strip(i);
    if (c.speed < 0.3f) return world.marks.end_strip(i);
    const float m_roll = smooth01((c.speed - 0.3f) / 1.2f) * std::min(c.Lf, 1.5f) * c.prof.roll_mark;
    const float m_skid = c.prof.skid_mark * c.I;
    const float opacity = std::min(1.0f, std::max(m_skid, m_roll));
    if (opacity < 0.03f) return world.marks.end_strip(i);
    Rgb colour = mark_colour(c.prof.mark_tint);
    float w = 2.0f * c.half_width;
    if (c.on_skis && c.prof.smoke > 0.0f) {
        colour = {159, 159, 162};
        w = 0.022f;
    }
    MarkPoint point;
    point.position = c.P;
    point.normal = c.N;
    point.half_width =
        0.5f * (w * std::abs(glm::dot(c.F, c.d)) + c.patch_length * std::abs(glm::dot(c.S, c.d)));
    point.opacity = opacity;
    point.lift = 0.02f;
    const Underfoot& under = world.underfoot[i];
    const float laid =
        world.marks.lay(i, c.kind, packed(colour), under.kind, under.index, under.carry(point));
    world.stats.mark_metres[static_cast<std::size_t>(c.kind)] += laid;
}

// One coat particle off the tread's whole round (eight draws).
void fling_particle(FxWorld& world, const Tread& t, const glm::quat& hub, bool in_contact, glm::vec3 N,
                    glm::vec3& pos, glm::vec3& vel, float& t0) {
    const float u1 = world.unit(), u2 = world.unit(), u3 = world.unit(), u4 = world.unit(), u5 = world.unit(),
                u6 = world.unit(), u7 = world.unit(), u8 = world.unit();
    const glm::vec3 A = hub * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 Y = hub * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 Z = hub * glm::vec3(0.0f, 0.0f, 1.0f);
    const float phi = two_pi * u1;
    glm::vec3 r = Y * std::cos(phi) + Z * std::sin(phi);
    if (in_contact && glm::dot(r, N) < -0.7f) r = -r;
    const glm::vec3 along = glm::cross(A, r);
    const client::audio::SoundTune& tune = world.tune;
    vel = t.Vc + t.sgn * (0.7f + 0.45f * u2) * tune.coat_fling_speed * t.w * along +
          (0.5f + u3) * tune.coat_fling_out * t.w * r +
          0.4f * glm::vec3(2.0f * u4 - 1.0f, 2.0f * u5 - 1.0f, 2.0f * u6 - 1.0f);
    pos = t.C + t.radius * r + A * ((2.0f * u7 - 1.0f) * t.half_width);
    t0 = tick_s * u8;
}

}  // namespace emission_detail

void emit_wheel(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
                std::size_t i, float qw, const client::audio::SoundTune& tune) {
    using namespace emission_detail;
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
    Contact c;
    c.P = v3(wheel.contact_point);
    // The simulation never gives a contact point that is not finite; should
    // one come, the wheel throws nothing and lays nothing.
    if (!finite(c.P)) return end_both();
    c.N = glm::normalize(raw_n);
    glm::vec3 F = hub_rotation(car, params.wheels[i], wheel) * glm::vec3(0.0f, 0.0f, 1.0f);
    F -= c.N * glm::dot(F, c.N);
    if (!(glm::length(F) > 1e-6f)) return end_both();
    c.F = glm::normalize(F);
    c.S = glm::cross(c.N, c.F);
    c.V = velocity_at(car, c.P);
    c.speed = glm::length(c.V);
    c.on_skis = world.skis[i];
    c.h = f(wheel.water_depth);
    c.kind = wheel.surface;
    c.prof = c.h > 0.0f ? water_fx() : profile(wheel.surface, tune);
    const float r = f(params.wheels[i].radius);
    const float load = f(wheel.load);
    if (c.on_skis) {
        c.sv = c.S * glm::dot(c.V, c.S);
        const float grip_load = f(wheel.grip_load);
        if (grip_load > 0.0f && grip_load <= 4.0f * load)
            c.I = smooth01((f(wheel.slip_utilisation) - tune.ski_edge_start) / (1.0f - tune.ski_edge_start));
    } else {
        const float v = f(wheel.road_speed);
        const float alpha = std::clamp(f(wheel.tire.alpha), -1.2f, 1.2f);
        c.sv = c.S * (std::tan(alpha) * std::max(std::abs(v), 2.5f)) + c.F * (v - r * f(wheel.omega));
        if (const auto slide = client::audio::tyre_slide(wheel, tune)) c.I = slide->amount;
    }
    c.slide = glm::length(c.sv);
    c.Lf = std::clamp(load / qw, 0.3f, 2.0f);
    c.D = smooth01((c.speed - 2.0f) / 12.0f) * c.speed * tick_s * c.Lf;
    c.G = c.on_skis ? c.D : 0.0f;
    c.A = c.slide * tick_s * c.I * c.Lf;
    c.B = fx.grounded ? 0.0f : 4.0f * std::max(0.0f, load / qw - 1.8f);
    fx.grounded = true;
    c.half_width = c.on_skis ? 0.09f : f(params.wheels[i].width) * 0.5f;
    c.patch_length = c.on_skis ? 1.08f : 0.16f;
    c.d = c.speed > 0.1f ? c.V / c.speed : c.F;
    c.ground = c.h > 0.0f ? GroundPlane{c.P + glm::vec3(0.0f, c.h, 0.0f), {0.0f, 1.0f, 0.0f}}
                          : GroundPlane{c.P, c.N};

    emit_ground(world, fx, c, r, tune);
    if (c.h <= 0.0f && !c.on_skis && c.prof.roost > 0.0f) emit_roost(world, fx, c, run, params, i, tune);
    if (c.on_skis) emit_ski(world, fx, c, i, tune);
    lay_mark(world, c, i);
}

void shed_coat(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               std::size_t i, const client::audio::SoundTune& tune) {
    using namespace emission_detail;
    const game::sim::car::CarState& car = run.car;
    const game::sim::car::WheelState& wheel = car.wheels[i];
    WheelFx& fx = world.wheels[i];
    const double amount = wheel.coat.amount.to_f64();
    const game::track::SurfaceKind kind = wheel.coat.surface;
    const bool same_coat = kind == fx.coat_kind;
    double shed = fx.coat_seen - amount;
    fx.coat_seen = amount;
    fx.coat_kind = kind;
    if (!same_coat || world.skis[i] || !(shed > 0.0)) return;
    const auto s = static_cast<std::size_t>(kind);
    if (s >= surfaces) return;
    const SurfaceFx prof = profile(kind, tune);
    float puffs = 0.0f, bits = 0.0f;
    if (wheel.in_contact) {
        shed *= params.surfaces[s].grip.to_f64() * prof.roost;
        puffs = static_cast<float>(shed) * tune.coat_road_puffs;
        bits = static_cast<float>(shed) * tune.coat_road_bits;
    } else {
        puffs = static_cast<float>(shed) * tune.coat_fling_puffs;
        bits = static_cast<float>(shed) * tune.coat_fling_bits;
    }
    const glm::quat hub = hub_rotation(car, params.wheels[i], wheel);
    const float r = f(params.wheels[i].radius);
    Tread t;
    t.C = v3(car.wheel_center(params, i));
    t.Vc = velocity_at(car, t.C);
    t.sgn = sign(f(wheel.omega));
    t.w = std::min(std::abs(f(wheel.omega)) * r, tune.coat_fling_most);
    t.radius = r;
    t.half_width = f(params.wheels[i].width) * 0.5f;
    glm::vec3 N{0.0f, 1.0f, 0.0f};
    GroundPlane ground{t.C - glm::vec3(0.0f, 50.0f, 0.0f), N};
    if (wheel.in_contact) {
        const glm::vec3 n = v3(wheel.contact_normal);
        if (glm::length(n) > 1e-6f) N = glm::normalize(n);
        ground = {v3(wheel.contact_point), N};
    }
    std::uint32_t made = 0;
    if (prof.dust) {
        const std::uint32_t n = count(fx.carries[FlingPuffs], puffs * prof.slide_dust);
        for (std::uint32_t k = 0; k < n; ++k) {
            glm::vec3 pos, vel;
            float t0 = 0.0f;
            fling_particle(world, t, hub, wheel.in_contact, N, pos, vel, t0);
            world.puff(*prof.dust, pos, vel * tune.tread_puff_speed, ground, t0);
        }
        made += n;
    }
    const auto debris = [&](std::size_t slot, float factor, const BitSpec& spec) {
        const std::uint32_t n = count(fx.carries[slot], factor * bits);
        for (std::uint32_t k = 0; k < n; ++k) {
            glm::vec3 pos, vel;
            float t0 = 0.0f;
            fling_particle(world, t, hub, wheel.in_contact, N, pos, vel, t0);
            world.bit(spec, pos, vel, ground, t0);
        }
        made += n;
    };
    if (prof.bits) debris(FlingBits, prof.slide_bits, *prof.bits);
    if (prof.clods) debris(FlingClods, prof.clods->share, prof.clods->spec);
    if (prof.splatter) debris(FlingSplatter, prof.splatter->slide_share, prof.splatter->spec);
    world.stats.coat[s] += made;
}

}  // namespace client::effects::wheel_effects
