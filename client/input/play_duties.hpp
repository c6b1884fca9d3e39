#pragma once
// The input's duties in a tick of play and on leaving a track, over the
// records they read and write (the tick's table, app/tick_rows.hpp; the
// leave's, app/session_flow.cpp).

#include "client/audio/game_audio.hpp"
#include "client/input/input_records.hpp"
#include "client/session/session.hpp"
#include "client/session/tick_duties.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/race/run_state.hpp"

namespace client::input {

// The pads' rumble follows the player's run after the tick, over the
// effect zones of the track the tick drove; watching a recording, it rests.
void rumble(InputRecords& inputs, const client::session::BackdropSide& backdrop, const client::session::OwnRun& own,
            const game::race::RunState& run,
            const client::settings::tune_panel::TuningRecords& tuning, const client::audio::GameAudio& sound,
            const client::session::Driven& driven);

// Nothing of play stays held into the menu.
void let_go(InputRecords& inputs);

}  // namespace client::input
