#pragma once
// What the car's body and the track's pieces throw in one tick: sparks,
// dust or mist where the body hits or scrapes along something, the bow
// spray of a car wading through shallow water, the booster's smoke and the
// exhaust puffs of the track's pieces. Runs after the four wheels.

#include "client/audio/tune/sound_tune.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"

namespace client::effects::wheel_effects {

struct FxWorld;

void emit_body(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               const client::audio::SoundTune& tune);

}  // namespace client::effects::wheel_effects
