#pragma once
// The backdrop run: a recording driven again beside the player's run, behind
// the menu or in the aerial view after the player's finish, and heard through
// a car-sound state of its own (`shown_ear`) whose one-shot cues (landings,
// knocks) reach the heard car's record.
//
//   if (!backdrop_run_wanted(...)) drop it;
//   BackdropEnd end = follow_backdrop_end(run, inputs.size(), end_tick);
//   take_shown_cues(heard, shown_ear);

#include <cstddef>
#include <cstdint>
#include <optional>

#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "game/race/run_state.hpp"

namespace client::session::frame {

// Ticks the backdrop run stands after it ran out or finished before it
// starts again: 3 s.
inline constexpr std::uint64_t BACKDROP_LOOP_TICKS = 600;

// The car-sound state of a replayed car as it starts: every level, meter,
// list and cue at rest, with the sound knobs `tune`.
client::audio::AudioParams fresh_replay_ear(const client::audio::SoundTune& tune);

// Whether the backdrop run is to exist: behind the menu or after the
// player's finish, with a recording to drive, while the camera shows the
// aerial view (`aerial_view` is the rig's view, none without a rig).
bool backdrop_run_wanted(bool backdrop, game::race::Phase player_phase, bool has_inputs,
                         std::optional<std::uint32_t> aerial_view);

// What the end of the recording did this tick.
struct BackdropEnd {
    bool ran_out = false;  // it came to the end of its inputs this tick without finishing
    bool again = false;    // it stood long enough: it starts over from the line
};

// Notes the tick the run ran out of `inputs` inputs or finished in
// `end_tick`, and asks for the new start 600 ticks later.
BackdropEnd follow_backdrop_end(const game::race::RunState& run, std::size_t inputs,
                                std::optional<std::uint64_t>& end_tick);

// The shown car's one-shot cues into the heard record: its landings at
// their strongest, its knocks summed; taken from `shown` so each is heard
// once.
void take_shown_cues(client::audio::AudioParams& heard, client::audio::AudioParams& shown);

}  // namespace client::session::frame
