#pragma once
// Timers on the race clock: armed at a time, after another feature or a
// piece, or when a body enters a box; fired once after their delay, or every
// period from then on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/shared.hpp"

namespace game::sim::features::timing {

// Timer `index`'s state after race tick `t`, given the states of every timer
// (its own among them) and the run's pieces; none when it does not change.
std::optional<TimerRun> next(const TimerSpec& timer, std::size_t index, std::span<const TimerRun> timers,
                             std::span<const Shared<bodies::PieceRun>> pieces, std::uint64_t t);

// Whether the timer fired on race tick t − 1: what a feature waits for
// before it acts on tick t.
bool fired_just_before(const TimerRun& timer, std::uint64_t t);

}  // namespace game::sim::features::timing
