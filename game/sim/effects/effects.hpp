#pragma once
// A car's effect state in one run: which pad effects run and for how long,
// what they do to this tick's driving (`modifiers`), and how the game shows
// them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/effects/effect_span.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::car {
struct CarParams;
struct CarState;
}  // namespace game::sim::car

namespace game::sim {

// A counter at this value lasts until a reset pad.
inline constexpr std::uint32_t effect_until_reset = 4294967295u;

// What the effects do to one tick's driving.
struct Modifiers {
    Fixed push;                  // forward push: turbo fade plus rocket thrust
    Fixed rocket_lift;           // 8 while the rocket runs
    Fixed rocket_turn;           // steering turn while the rocket runs
    Fixed power{1.0};            // engine power factor
    Vec3 extra_acceleration;     // m/s²: left zero here, filled by the control shaping
    std::array<bool, 4> skis{};  // per wheel

    friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Effects {
    Fixed turbo_force;                         // 24.75 for turbo, 49.5 for superturbo
    std::array<std::uint32_t, 2> skis_left{};  // front, rear; 0 means until a reset pad
    std::array<std::uint32_t, 2> skis_total{};
    std::uint32_t turbo_left = 0;
    std::uint32_t turbo_total = 0;
    std::uint32_t rocket_left = 0;
    std::uint32_t rocket_total = 0;
    std::uint32_t overdrive_left = 0;
    std::uint32_t overdrive_total = 0;
    std::uint32_t triggered = 0;  // bit k: a pad of kind k was entered
    bool skis_front = false;
    bool skis_rear = false;

    // Starts the pad's effect; the springs change the car's velocity at once.
    void trigger_for(EffectKind kind, EffectSpan span, car::CarState& state, const car::CarParams& params);

    // Counts the timers down, once per tick after the car step.
    void after_step();

    Modifiers modifiers(Fixed throttle, Fixed steering) const;

    // The effects running now, for display.
    std::vector<EffectKind> active() const;

    // The player-facing description of an effect as it applies now.
    std::string described(EffectKind kind) const;

    friend constexpr bool operator==(const Effects&, const Effects&) = default;
};

}  // namespace game::sim
