#pragma once
// When a launch pad fires next and what its lamps show of it: two rows of
// four steps that count the last part of the period down, red while the shot
// is far, amber as it nears, green just before and right after it; a flipper
// lamp burns red while its thruster pushes. Read from the pieces' timers on
// the features' clock (ticks of 1/200 s from the end of the countdown).

#include <cstdint>
#include <optional>

#include "game/sim/features/features.hpp"
#include "game/sim/features/run.hpp"

namespace client::effects::piece_tells {

// The order is the lamp level the drawing reads.
enum class LampColour : std::uint8_t { Red = 0, Amber = 1, Green = 2, Dark = 3 };

// Seconds until the pad's timer fires next (at least 0), since it last fired
// (the largest float before its first firing) and its period.
struct PadCycle {
    float until = 0;
    float since = 0;
    float period = 0;
    friend bool operator==(const PadCycle&, const PadCycle&) = default;
};

// What the steps show: how many of each row are lit, and in which colour.
struct PadLamps {
    std::uint64_t lit = 0;
    LampColour colour = LampColour::Dark;
    friend bool operator==(const PadLamps&, const PadLamps&) = default;
};

// The cycle of timer `timer`; none when there is no such timer, it does not
// repeat, or it has neither been armed nor has a start of its own.
std::optional<PadCycle> timer_cycle(std::optional<std::size_t> timer,
                                    const game::sim::features::Features& features,
                                    const game::sim::features::FeaturesRun& run, std::uint64_t tick);

// The cycle of the timer that fires thruster `thruster` (none without one).
std::optional<PadCycle> pad_cycle(std::size_t thruster, const game::sim::features::Features& features,
                                  const game::sim::features::FeaturesRun& run, std::uint64_t tick);

// The steps for a cycle: dark without one.
PadLamps pad_lamps(const std::optional<PadCycle>& cycle);

// Red while thruster `thruster` burns, from its last firing for its burn time; dark otherwise.
LampColour flipper_colour(std::size_t thruster, const game::sim::features::Features& features,
                          const game::sim::features::FeaturesRun& run, std::uint64_t tick);

}  // namespace client::effects::piece_tells
