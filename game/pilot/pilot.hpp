#pragma once
// The scripted driver. Once a tick it looks at the car and the planned line
// and makes the raw input a person at the wheel would: steering through a
// reaction delay and a hand that may not reverse too often, pedals through
// triggers with least press, release and re-press times, a least braking
// time, lifting off over jumps, and gear requests. The raw input goes through
// the same controls shaper as a player's, so the run is decided by the same
// race step. A skill acts only through the line it drives and its reaction
// delay.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "game/pilot/line.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/sim/controls/shaper.hpp"

namespace game::pilot {

namespace human {

// One pedal with a person's least times between changes.
struct Trigger {
    std::optional<std::uint64_t> last_change;
    std::optional<std::uint64_t> last_press;
    float held = 0.0f;
    bool pressed = false;

    // The pedal value to use this (pilot) tick for the wanted value.
    float step(std::uint64_t tick, const std::array<float, 6>& reflexes, float wanted);
};

}  // namespace human

struct Pilot {
    std::optional<std::size_t> at;
    std::optional<Fixed> braking_to;
    std::optional<std::uint64_t> last_shift;  // run tick
    human::Trigger throttle;
    human::Trigger brake;
    std::optional<std::uint64_t> hand_reversed;  // pilot tick
    float hand = 0.0f;
    int hand_direction = 0;
    std::optional<std::uint64_t> last_gear_request;  // pilot tick
    // Pedal hold, release, re-press, hand reversal, gear request spacing and
    // gear shift spacing, in seconds.
    std::array<float, 6> reflexes{0.5f, 0.5f, 1.0f, 0.1f, 0.15f, 0.5f};
    std::uint64_t ticks = 0;
    std::optional<std::uint64_t> brake_hold;      // run tick
    std::optional<std::uint64_t> airborne_since;  // run tick
    std::optional<std::uint64_t> landed_at;       // run tick
    std::deque<Fixed> steer_delay;
    std::uint64_t reaction_ticks = 0;
    Fixed gain_per_tick;  // m/s
    Fixed last_speed;     // m/s
    sim::controls::Shaper shaper;

    // A fresh driver; without a skill it reacts at once (a line as laid).
    explicit Pilot(std::optional<Skill> skill = std::nullopt);

    // This tick's shaped controls for the run before it is stepped. A line
    // whose road was not read stops the program.
    void drive(sim::Controls& out, const Line& line, const sim::car::CarParams& params,
               const race::RunState& run);
};

// The engine speed (rpm) and full-throttle force at the wheels (N) in a
// forward gear (1 up) at ground speed v.
struct GearPull {
    Fixed rpm;
    Fixed force;
};
GearPull gear_pull(const sim::car::CarParams& params, const sim::car::CarState& car, std::size_t gear,
                   Fixed v, bool boosted);

// The control-feel settings the pilot drives with.
sim::controls::ShaperSettings pilot_feel();

}  // namespace game::pilot
