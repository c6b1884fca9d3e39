#pragma once
// Stand-ins for what the wheels and the body throw, which is being built
// elsewhere. The wheel's stand-in already makes what a sliding car shows on
// the road: tyre smoke, the dust of soft ground and the tyre mark. Bits,
// clods, splatter, spray, roost, ski effects, coat shedding and the body's
// scrapes, wake, booster smoke and exhausts come with the real emission.

#include <cstddef>

#include "client/audio/tune/sound_tune.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"

namespace client::wheel_effects {

struct FxWorld;

// What one wheel throws this tick and the mark it lays.
void emit_wheel(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
                std::size_t wheel, float qw, const ::audio::SoundTune& tune);

// The coat the tyre lost since the last tick: nothing yet.
void shed_coat(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               std::size_t wheel, const ::audio::SoundTune& tune);

// Scrapes, wake, booster smoke and exhausts: nothing yet.
void emit_body(FxWorld& world, const game::race::RunState& run, const game::sim::car::CarParams& params,
               const ::audio::SoundTune& tune);

}  // namespace client::wheel_effects
