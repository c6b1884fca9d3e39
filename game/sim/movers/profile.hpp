#pragma once
// A motion profile: one cycle of a mover's value (metres or radians) as a row
// of up to 16 stages, each easing, slamming, shaking or holding. A cycle
// starts at 0 and ends at 0, so a profile repeats without a jump.

#include <array>
#include <cstdint>
#include <string_view>

#include "game/sim/num/fixed.hpp"

namespace game::sim::movers {

// Substeps of a tick, and the ticks of a second.
inline constexpr std::uint64_t substeps_per_tick = 4;
inline constexpr std::uint64_t ticks_per_second = 200;

enum class StageKind : std::uint32_t { Hold = 0, Ease = 1, Slam = 2, Shake = 3 };

// "hold", "ease", "slam", "shake".
std::string_view stage_word(StageKind kind);

struct Stage {
    StageKind kind = StageKind::Hold;
    std::uint32_t ticks = 0;
    Fixed target;              // the value at the stage's end; a hold keeps the value before it
    Fixed size;                // how far a shake goes either way
    std::uint32_t cycles = 0;  // shake cycles

    friend bool operator==(const Stage&, const Stage&) = default;
};

// A value and its rate per second.
struct Sample {
    Fixed value;
    Fixed rate;

    friend bool operator==(const Sample&, const Sample&) = default;
};

inline constexpr std::size_t max_stages = 16;

struct Profile {
    std::array<Stage, max_stages> stages{};
    std::uint8_t count = 0;  // stages in use

    friend bool operator==(const Profile&, const Profile&) = default;

    // Value and rate at a substep of the cycle; a substep past the cycle is a
    // broken invariant.
    Sample sample(std::uint64_t substep) const;
    // The ticks of all stages together.
    std::uint64_t ticks() const;
    // An upper bound of the rate's magnitude anywhere in the cycle.
    Fixed top_rate() const;
};

// Value and rate inside one stage that starts at `from`, a fraction b of the
// way through it (0 ≤ b < 1).
Sample shaped(const Stage& stage, Fixed from, Fixed b);

}  // namespace game::sim::movers
