#pragma once
// The race step: one run advanced by one 5 ms tick from one tick's controls.
// Every runner of the simulation calls it — the player's run, ghosts, remote
// cars, replay re-driving and the server's check of claimed runs — so the
// same track, car and controls give the same run, bit for bit, everywhere.

#include <string_view>

#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/car_input.hpp"
#include "game/track/track.hpp"

namespace game::race {

// Advances the run by one tick. True means the run cannot go on — a restart
// was asked for, or the car (or the pieces) is or became broken — and the
// caller ends it or starts it over; a run that became broken is logged.
bool tick(const sim::car::CarParams& params, const track::Track& track, RunState& run,
          const sim::CarInput& controls);

// Logs a run whose car this tick's step broke, with the reason and the whole
// car, before it starts over.
void car_broke(const RunState& run, std::string_view reason);

}  // namespace game::race
