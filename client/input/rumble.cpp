#include "client/input/rumble.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/log.hpp"

namespace client::input {

namespace {

constexpr std::string_view RUMBLE_LOG = "velarkin_client::rumble";
constexpr std::size_t STRONG = 0;
constexpr std::size_t WEAK = 1;

// max where a value that is not a number gives way to the other.
float most(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

void raise(float& peak, float to) {
    peak = most(peak, to);
}

Rumble::Snapshot snapshot_of(const game::race::RunState& run, std::uint32_t run_id) {
    Rumble::Snapshot s;
    s.zones = run.zone_states;
    s.tick = run.ticks;
    s.checkpoints = static_cast<std::uint64_t>(std::ranges::count(run.passed, true));
    s.run_id = run_id;
    s.wet = run.car.body_water_depth.to_f64() > 0.0;
    for (const auto& wheel : run.car.wheels) s.wet = s.wet || wheel.water_depth.to_f64() > 0.0;
    s.phase = run.phase;
    s.gear = run.car.drivetrain.gear;
    return s;
}

// The motor and pulse of entering an effect zone.
std::pair<std::size_t, float> zone_pulse(game::sim::EffectKind kind) {
    using K = game::sim::EffectKind;
    switch (kind) {
        case K::Turbo:
            return {STRONG, 0.6f};
        case K::SuperTurbo:
            return {STRONG, 0.9f};
        case K::RocketBooster:
            return {STRONG, 0.5f};
        case K::Spring:
            return {STRONG, 0.8f};
        case K::Spring1:
        case K::Spring2:
        case K::Spring3:
        case K::Spring4:
            return {STRONG, 1.0f};
        case K::Reset:
        case K::Overdrive:
        case K::SkisFront:
        case K::SkisRear:
        case K::SkisAll:
            return {WEAK, 0.35f};
    }
    return {WEAK, 0.0f};
}

float turbo_term(const game::sim::Effects& effects) {
    if (effects.turbo_left == 0) return 0.0f;
    const float left = static_cast<float>(effects.turbo_left);
    const float total = effects.turbo_total == 0 ? 400.0f : static_cast<float>(effects.turbo_total);
    const float r = effects.turbo_left == std::numeric_limits<std::uint32_t>::max() ? 1.0f : left / total;
    const float c = effects.turbo_force.to_f64() == 49.5 ? 0.55f : 0.35f;
    return c * r * r;
}

}  // namespace

void Rumble::follow(const game::race::RunState& run, std::uint32_t run_id,
                    const game::sim::car::CarParams& params, const client::audio::SoundTune& tune,
                    std::span<const game::track::EffectZone> zones) {
    using game::race::Phase;
    const std::optional<Snapshot> before = std::move(last);
    last = snapshot_of(run, run_id);
    const Snapshot& now = *last;

    if (!before || before->run_id != now.run_id || now.tick <= before->tick || now.phase < before->phase) {
        continuous = {0.0f, 0.0f};
        follower = {};
        return;
    }
    if (before->phase == Phase::Countdown && now.phase == Phase::Racing) {
        raise(peaks[STRONG], 0.35f);
    } else if (before->phase == Phase::Racing && now.phase == Phase::Finished) {
        raise(peaks[STRONG], 0.6f);
        continuous = {0.0f, 0.0f};
        return;
    } else if (now.phase != Phase::Racing) {
        continuous = {0.0f, 0.0f};
        return;
    }

    follower.tune = tune;
    follower.follow_run(run, params);
    const float j = std::min(follower.speed / 30.0f, 1.0f);
    const float k = run.car.impact.scraping ? j : 0.0f;
    const float t = turbo_term(run.effects);
    const float r = run.effects.rocket_left != 0
                        ? 0.15f + 0.2f * static_cast<float>(run.car.engine.effective_throttle.to_f64())
                        : 0.0f;
    const float q = follower.limiter_active ? 0.15f : 0.0f;
    // The ski grind stands for the surface profile under the wheels.
    const float profile = follower.ski_grind;
    continuous[STRONG] = t + most(most(0.45f * follower.rumble * j, 0.2f * k),
                                  most(0.3f * follower.wash, 0.3f * follower.mud));
    continuous[WEAK] =
        r + most(most(0.5f * most(follower.squeal, follower.scrape), 0.5f * k), 0.35f * profile) + q;

    raise(peaks[STRONG],
          most(most(0.6f * std::min(follower.knock, 1.0f), follower.impact), 0.9f * follower.landing));
    follower.clear_events();

    if (now.wet && !before->wet) raise(peaks[STRONG], 0.6f * j);
    const std::size_t shared = std::min({before->zones.size(), now.zones.size(), zones.size()});
    for (std::size_t i = 0; i < shared; ++i) {
        if (now.zones[i] != game::race::ZoneState::Fired || before->zones[i] == game::race::ZoneState::Fired)
            continue;
        const auto [motor, peak] = zone_pulse(zones[i].kind);
        raise(peaks[motor], peak);
    }
    if (now.checkpoints > before->checkpoints) raise(peaks[WEAK], 0.3f);
    if (now.gear != before->gear) raise(peaks[WEAK], 0.12f);
}

void Rumble::rest() {
    continuous = {0.0f, 0.0f};
    pulses = {0.0f, 0.0f};
    peaks = {0.0f, 0.0f};
    follower = {};
    last.reset();
}

void Rumble::apply(float dt, bool playing, float vibration, RumblePads& device) {
    if (!playing) rest();
    const float fade = std::exp(-dt / 0.12f);
    for (std::size_t m = 0; m < 2; ++m) {
        pulses[m] = most(pulses[m] * fade, peaks[m]);
        peaks[m] = 0.0f;
    }
    const std::vector<RumblePads::PadId> pads = device.pads();
    if (unavailable) return;
    if (!effects) {
        if (pads.empty()) return;
        auto strong = device.make(pads, Motor::strong);
        if (!strong) {
            common::log::warn(RUMBLE_LOG, "rumble unavailable: {}", strong.error().message);
            unavailable = true;
            return;
        }
        auto weak = device.make(pads, Motor::weak);
        if (!weak) {
            common::log::warn(RUMBLE_LOG, "rumble unavailable: {}", weak.error().message);
            device.drop(*strong);
            unavailable = true;
            return;
        }
        for (const RumblePads::Effect effect : {*strong, *weak})
            if (auto played = device.play(effect); !played)
                common::log::warn(RUMBLE_LOG, "rumble unavailable: {}", played.error().message);
        effects = std::array{*strong, *weak};
        ff_pads = pads;
    }
    if (pads != ff_pads) {
        for (const RumblePads::Effect effect : *effects)
            if (auto aimed = device.aim(effect, pads); !aimed)
                common::log::warn(RUMBLE_LOG, "rumble cannot reach a pad: {}", aimed.error().message);
        ff_pads = pads;
    }
    for (std::size_t m = 0; m < 2; ++m) {
        const float level = most(0.0f, std::min(1.0f, continuous[m] + pulses[m])) * vibration;
        device.gain((*effects)[m], std::max(0.0f, level));
    }
}

}  // namespace client::input
