#pragma once
// The engine revved on the grid: while the player's run is held at the start
// a throw-away copy of it is stepped with the throttle alone, and the car
// sound follows the copy, so the engine answers the pedal although the run
// itself stays at its first tick.
//
//   auto& preview = session.this_run.countdown.grid_preview;
//   follow_start_hold(preview, run, watching, held, now);
//   if (preview) step_grid_preview(*preview, car, track, throttle, rate, now);
//   preview_sound(params, preview->run, car, throttle);

#include <cstdint>
#include <optional>

#include "client/audio/params.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::session::frame {

// The copy and how far its own time (seconds of the client's running time)
// has been stepped.
struct GridPreview {
    game::race::RunState run;
    double preview_time = 0.0;
};

// The most preview steps one frame runs.
inline constexpr std::uint32_t MOST_PREVIEW_STEPS = 200;
// A preview that reaches this tick goes back to 0, so it never leaves the
// countdown however long the player waits.
inline constexpr std::uint64_t PREVIEW_WRAP_TICK = 239;

// Makes, keeps or drops the preview for this frame: made from `run` when the
// start hold begins, kept after the hold until the run leaves its countdown,
// dropped while a recorded or remote run is watched. True when the preview
// is there to be stepped.
bool follow_start_hold(std::optional<GridPreview>& preview, const game::race::RunState& run, bool watching,
                       bool held, double now);

// Steps the preview up to `now` (at most 200 steps, each 5 ms of game time
// at clock rate `rate`, 0 counting as 1) with every control at rest but the
// throttle. Gives back the steps run. A throttle that is no number stops the
// program.
std::uint32_t step_grid_preview(GridPreview& preview, const game::sim::car::CarParams& car,
                                const game::track::Track& track, float throttle, std::uint32_t rate,
                                double now);

// The waiting car into the car sound's record.
void preview_sound(client::audio::AudioParams& params, const game::race::RunState& preview,
                   const game::sim::car::CarParams& car, float throttle);

}  // namespace client::session::frame
