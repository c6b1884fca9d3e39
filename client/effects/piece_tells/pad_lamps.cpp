#include "client/effects/piece_tells/pad_lamps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace client::effects::piece_tells {

namespace pad_lamps_detail {

constexpr float ticks_per_s = 200.0f;

// max(a − b, 0) of two ticks, without wrapping below zero.
float ticks_after(std::uint64_t a, std::uint64_t b) {
    return a > b ? static_cast<float>(a - b) : 0.0f;
}

}  // namespace pad_lamps_detail

std::optional<PadCycle> pad_cycle(std::size_t thruster, const game::sim::features::Features& features,
                                  const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    if (thruster >= features.thrusters.size()) return std::nullopt;
    return timer_cycle(features.thrusters[thruster].timer, features, run, tick);
}

std::optional<PadCycle> timer_cycle(std::optional<std::size_t> timer_index,
                                    const game::sim::features::Features& features,
                                    const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    using pad_lamps_detail::ticks_after;
    using pad_lamps_detail::ticks_per_s;
    if (!timer_index || *timer_index >= features.timers.size() || *timer_index >= run.timers.size())
        return std::nullopt;
    const game::sim::features::TimerSpec& timer = features.timers[*timer_index];
    if (!timer.every) return std::nullopt;
    const std::uint64_t period = *timer.every;
    const game::sim::features::TimerRun& state = run.timers[*timer_index];
    PadCycle cycle;
    cycle.period = static_cast<float>(period) / ticks_per_s;
    if (state.fired) {
        cycle.since = ticks_after(tick, state.last) / ticks_per_s;
        cycle.until = ticks_after(state.last + period, tick) / ticks_per_s;
        return cycle;
    }
    std::optional<std::uint64_t> armed;
    if (state.started)
        armed = state.start;
    else if (timer.at)
        armed = *timer.at;
    if (!armed) return std::nullopt;
    cycle.until = ticks_after(*armed + timer.delay, tick) / ticks_per_s;
    cycle.since = std::numeric_limits<float>::max();
    return cycle;
}

PadLamps pad_lamps(const std::optional<PadCycle>& cycle) {
    if (!cycle) return {};
    const float quarter = cycle->period / 4.0f;
    const float steps = quarter > 0.0f ? std::ceil(cycle->until / quarter) : 1.0f;
    PadLamps lamps;
    lamps.lit = static_cast<std::uint64_t>(std::clamp(steps, 1.0f, 4.0f));
    if (cycle->since < 0.5f) {
        lamps.lit = 4;
        lamps.colour = LampColour::Green;
    } else if (cycle->until > 2.0f) {
        lamps.colour = LampColour::Red;
    } else if (cycle->until > 0.75f) {
        lamps.colour = LampColour::Amber;
    } else {
        lamps.colour = LampColour::Green;
    }
    return lamps;
}

LampColour flipper_colour(std::size_t thruster, const game::sim::features::Features& features,
                          const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    if (thruster >= features.thrusters.size() || thruster >= run.thrusters.size()) return LampColour::Dark;
    const game::sim::features::ThrusterRun& state = run.thrusters[thruster];
    const std::uint64_t burn = features.thrusters[thruster].burn;
    const bool burning = state.started && state.start <= tick && tick - state.start < burn;
    return burning ? LampColour::Red : LampColour::Dark;
}

}  // namespace client::effects::piece_tells
