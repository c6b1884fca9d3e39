#pragma once
// What one wheel throws in one tick: tyre smoke, dust, debris, clods and mud
// drops of soft ground, water spray and the roost of a spinning wheel, what
// a ski raises, and the tyre mark it leaves; then the ground coat the tyre
// lost since the last tick, flung off the tread. Called by the world's step
// for each wheel, in wheel order, so the generator's draws are the same in
// every world that saw the same runs.

#include <cstddef>

#include "client/audio/tune/sound_tune.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"

namespace client::effects::wheel_effects {

struct FxWorld;

// Everything wheel `wheel` throws this tick and the mark it lays. `qw` is a
// quarter of the car's weight, N.
void emit_wheel(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
                std::size_t wheel, float qw, const client::audio::SoundTune& tune);

// The coat the tyre lost since the last tick, thrown off its tread.
void shed_coat(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               std::size_t wheel, const client::audio::SoundTune& tune);

}  // namespace client::effects::wheel_effects
