#include "client/audio/params.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/ski_class.hpp"
#include "client/audio/synth/blocks.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"

namespace client::audio {

namespace {

using game::sim::Vec3;
using synth::smoothstep;

float f32(game::sim::Fixed x) {
    return static_cast<float>(x.to_f64());
}

std::array<double, 3> as_array(const Vec3& v) {
    return {v.x.to_f64(), v.y.to_f64(), v.z.to_f64()};
}

std::size_t surface_index(game::track::SurfaceKind k) {
    return std::min<std::size_t>(static_cast<std::size_t>(k), game::track::surface_kind_count - 1);
}
bool known_surface(game::track::SurfaceKind k) {
    return static_cast<std::size_t>(k) < game::track::surface_kind_count;
}

bool loaded_enough(const game::sim::car::WheelState& w) {
    const double grip = w.grip_load.to_f64();
    return grip > 0.0 && w.load.to_f64() >= 0.25 * grip;
}

}  // namespace

float nearness(double d) {
    if (!(d > 8.0)) return 1.0f;
    const double t = std::clamp(1.0 - (d - 8.0) / 82.0, 0.0, 1.0);
    return static_cast<float>(std::pow(t, 1.5));
}

std::optional<TyreSlide> tyre_slide(const game::sim::car::WheelState& w, const SoundTune& k) {
    if (!w.in_contact || !loaded_enough(w)) return std::nullopt;
    const float b = smoothstep((f32(w.slip_utilisation) - k.squeal_start) / (1.0f - k.squeal_start));
    if (!(b > 0.0f)) return std::nullopt;
    const float v = std::max(std::fabs(f32(w.road_speed)), 2.5f);
    const float kappa = f32(w.tire.kappa);
    const float t = std::tan(std::clamp(f32(w.tire.alpha), -1.2f, 1.2f));
    const float s = v * std::sqrt(kappa * kappa + t * t);
    return TyreSlide{b * smoothstep((s - k.slip_quiet) / (k.slip_full - k.slip_quiet)), s};
}

namespace {

// The loudest of each wheel sound over the wheels on the ground.
struct WheelSounds {
    float rumble = 0, hiss = 0, edge = 0, grind = 0, mud = 0, squeal = 0, scrape = 0, slip = 0;
    float loudest = 0;
    bool any_contact = false;
};

// A wheel on its ski: the glide's hiss, sharper on the edge, and the
// grind of the ski on hard ground, by its load.
void ski_sounds(WheelSounds& out, const game::sim::car::WheelState& w, float v, const SoundTune& k,
                double quarter_weight) {
    const bool dry = !(w.water_depth.to_f64() > 0.0);
    float edge = 0;
    if (loaded_enough(w))
        edge = smoothstep((f32(w.slip_utilisation) - k.ski_edge_start) / (1.0f - k.ski_edge_start));
    const float hiss = std::min(v / k.ski_full_ms, 1.0f) * (k.ski_glide + (1.0f - k.ski_glide) * edge);
    if (hiss > out.hiss) out.hiss = hiss, out.edge = edge;
    if (!dry || !known_surface(w.surface)) return;
    const SkiClass cls = ski_class(w.surface);
    const float factor = cls == SkiClass::Sparks                                  ? 1.0f
                         : (cls == SkiClass::DirtSparks && k.ski_sparks_dirt > 0) ? k.ski_sparks_dirt
                                                                                  : 0.0f;
    const float load_share = static_cast<float>(std::clamp(w.load.to_f64() / quarter_weight, 0.0, 1.0));
    const float grind = factor * std::min(v / k.ski_grind_full_ms, 1.0f) * load_share *
                        (k.ski_grind_run + (1.0f - k.ski_grind_run) * edge);
    out.grind = std::max(out.grind, grind);
}

// A wheel on its tyre: the ground's rumble, the mud's squelch, deeper as
// the wheel sinks, and the slide's squeal and scrape by what it slides on.
void tyre_sounds(WheelSounds& out, const game::sim::car::WheelState& w, float v, const SoundTune& k,
                 const game::sim::car::CarParams& params, double mud_soft) {
    using game::track::SurfaceKind;
    const bool dry = !(w.water_depth.to_f64() > 0.0);
    if (known_surface(w.surface)) {
        const float rough = f32(params.surfaces[surface_index(w.surface)].roughness);
        out.rumble = std::max(out.rumble, std::min(rough * k.rumble_scale, 1.0f));
    }
    const auto slide = tyre_slide(w, k);
    if (w.surface == SurfaceKind::Mud && dry) {
        const float sunk =
            mud_soft > 0 ? 1.0f - static_cast<float>(std::clamp(w.soft_lift.to_f64() / mud_soft, 0.0, 1.0))
                         : 0.0f;
        const float a = slide ? slide->amount : 0.0f;
        const float mud =
            std::min(1.0f, a * k.mud_slide + std::min(v / k.mud_full_ms, 1.0f) * (1.0f + sunk * k.mud_sunk) /
                                                 (1.0f + k.mud_sunk));
        out.mud = std::max(out.mud, mud);
    }
    if (!slide) return;
    const bool wet = !dry;
    const bool known = known_surface(w.surface);
    const float sing = wet ? k.water_sing : (known ? k.surface_sing[surface_index(w.surface)] : 0.0f);
    const float scrape_share =
        wet ? k.water_scrape : (known ? k.surface_scrape[surface_index(w.surface)] : 0.0f);
    out.squeal = std::max(out.squeal, slide->amount * sing);
    out.scrape = std::max(out.scrape, slide->amount * scrape_share);
    if (slide->amount > out.loudest) out.loudest = slide->amount, out.slip = slide->slip_speed;
}

WheelSounds listen_to_wheels(const game::race::RunState& run, const game::sim::car::CarParams& params,
                             const SoundTune& k, float v) {
    using game::track::SurfaceKind;
    const double quarter_weight = params.mass.to_f64() * 9.81 / 4.0;
    const double mud_soft = params.surfaces[static_cast<std::size_t>(SurfaceKind::Mud)].soft_depth.to_f64();
    WheelSounds out;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& w = run.car.wheels[i];
        if (!w.in_contact) continue;
        out.any_contact = true;
        const bool on_skis = i < 2 ? run.effects.skis_front : run.effects.skis_rear;
        if (on_skis)
            ski_sounds(out, w, v, k, quarter_weight);
        else
            tyre_sounds(out, w, v, k, params, mud_soft);
    }
    return out;
}

// How hard wheel `i` lands after four calls in the air: the last call's
// velocity of its centre into the ground.
float landing_strength(const AudioParams& audio, const game::sim::car::CarState& car,
                       const game::sim::car::CarParams& params, std::size_t i) {
    const auto& w = car.wheels[i];
    const Vec3 c = car.wheel_center(params, i);
    const std::array<double, 3> r{(c.x - car.position.x).to_f64(), (c.y - car.position.y).to_f64(),
                                  (c.z - car.position.z).to_f64()};
    const auto& lv = audio.last_velocity;
    const auto& la = audio.last_angular_velocity;
    const std::array<double, 3> u{lv[0] + (la[1] * r[2] - la[2] * r[1]),
                                  lv[1] + (la[2] * r[0] - la[0] * r[2]),
                                  lv[2] + (la[0] * r[1] - la[1] * r[0])};
    const double un = u[0] * w.contact_normal.x.to_f64() + u[1] * w.contact_normal.y.to_f64() +
                      u[2] * w.contact_normal.z.to_f64();
    return static_cast<float>(std::clamp((-0.3 - un) / 9.7, 0.0, 1.0));
}

// Landings: a wheel back on the ground after four calls in the air.
void hear_landings(AudioParams& audio, const game::sim::car::CarState& car,
                   const game::sim::car::CarParams& params, const SoundTune& k) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& w = car.wheels[i];
        auto& hist = audio.wheels[i];
        if (!w.in_contact) {
            if (hist.air_ticks < 255) ++hist.air_ticks;
            continue;
        }
        if (hist.air_ticks >= 4) {
            const float strength = landing_strength(audio, car, params, i);
            if (strength > 0) {
                audio.landing = std::max(audio.landing, strength);
                const float sing = known_surface(w.surface) ? k.surface_sing[surface_index(w.surface)] : 0.0f;
                audio.landing_sing = std::max(audio.landing_sing, sing);
            }
        }
        hist.air_ticks = 0;
    }
}

// Suspension stops: a knock on entering one.
void hear_stops(AudioParams& audio, const game::sim::car::CarState& car,
                const game::sim::car::CarParams& params) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& w = car.wheels[i];
        auto& hist = audio.wheels[i];
        const double t = w.travel.to_f64();
        const float vel = f32(w.travel_velocity);
        const bool at_stop = t > params.wheels[i].max_compression.to_f64() - 0.005 ||
                             t < 0.005 - params.wheels[i].max_droop.to_f64();
        if (at_stop && !hist.at_stop)
            audio.knock += std::clamp(
                (std::max(std::fabs(hist.last_travel_velocity), std::fabs(vel)) - 0.5f) / 3.5f, 0.0f, 1.0f);
        hist.at_stop = at_stop;
        hist.last_travel_velocity = vel;
    }
}

}  // namespace

void AudioParams::follow_run(const game::race::RunState& run, const game::sim::car::CarParams& params) {
    const auto& car = run.car;
    const auto& k = tune;
    const float v = static_cast<float>(std::sqrt(car.velocity.dot(car.velocity).to_f64()));

    const WheelSounds heard = listen_to_wheels(run, params, k, v);
    hear_landings(*this, car, params, k);
    hear_stops(*this, car, params);

    last_velocity = as_array(car.velocity);
    last_angular_velocity = as_array(car.angular_velocity);

    rumble = heard.rumble;
    ski_hiss = heard.hiss;
    ski_edge = heard.edge;
    ski_grind = heard.grind;
    mud = heard.mud;
    squeal = heard.squeal;
    scrape = heard.scrape;
    slip_speed = heard.slip;
    double depth = car.body_water_depth.to_f64();
    for (const auto& w : car.wheels) depth = std::max(depth, w.water_depth.to_f64());
    wash = std::min(static_cast<float>(depth) / k.wash_full_depth, 1.0f) * std::min(v / k.wash_full_ms, 1.0f);
    rpm = static_cast<float>(car.engine.omega.to_f64() * rpm_per_rad_s);
    effective_throttle = f32(car.engine.effective_throttle);
    limiter_active = car.engine.limiter_active;
    speed = v;
    airborne = !heard.any_contact;
    clutch_locked = car.drivetrain.clutch_locked;
    idle_rpm = f32(params.engine.idle_rpm);
    limiter_rpm = f32(params.engine.limiter_rpm);
    const double impulse = car.impact.impulse.to_f64();
    if (impulse > 2000.0) impact = static_cast<float>(std::min(impulse / 20000.0, 1.0));
    finished = run.phase == game::race::Phase::Finished;
}

}  // namespace client::audio
