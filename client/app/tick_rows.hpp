#pragma once
// One tick of play as a table: each row names its duty and the records the
// duty takes, in the tick's order (common/step_rows.hpp). `run_tick`
// (app/tick.cpp) takes `TickRecords` once of the tick's bundle (`Ticking`,
// flows.hpp) and runs `TICK_ROWS` over them:
//
//   common::steps::run(tick_step::TICK_ROWS, tick_step::TickRecords(ticking.with(music_cues).with(clock)));
//
// The gates hand the rows after them what they found: `on_a_track` the
// session on a loaded track and its own records (`Session`, `RoomSide`,
// `OwnRun`, `BackdropSide`, ...: `session::SessionHanded`), `has_run` the player's run and
// its track (`Driven`), `tick_wire` the tick's wire input (`WireInput`),
// `race_step` what the race step was handed (`RaceStepped`), and the tail's
// `run_after_finish` the run still the session's after the finish path
// (`RunState`). An empty answer ends the tick. A row that takes what a gate
// establishes does not compile above it (client/tests/tick_rows_compile).

#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/finish_in_game.hpp"
#include "client/app/start/config.hpp"
#include "client/app/tick_duties.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/input/play_duties.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/tick_duties.hpp"
#include "client/session/upload.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "common/step_rows.hpp"
#include "game/race/run_state.hpp"
#include "game/wire/wire_input.hpp"

namespace client::app::tick_step {

using common::steps::gate;
using common::steps::row;
using common::steps::rows;

// The records by the names the rows give them.
using Tuning = client::settings::tune_panel::TuningRecords;
using SessionSlot = std::optional<client::session::Session>;
using Session = client::session::Session;
using SessionRecords = client::session::SessionRecords;
using Inputs = client::input::InputRecords;
using Settings = client::settings::GameSettings;
using Sound = client::audio::GameAudio;
using Scenario = std::optional<client::scenario::ScenarioRunner>;
using MusicCues = client::session::frame::MusicCues;
using Cameras = client::session::camera::CameraRecords;
using Hud = client::hud::HudRecords;
using RoomLink = client::net::RoomLink;
using Menus = client::menu::MenuRecords;
using Account = client::account::AccountRecords;
using Clock = client::session::TickClock;
// What the gates establish.
using Driven = client::session::Driven;
using WireInput = game::wire::WireInput;
using RaceStepped = client::session::RaceStepped;
using RunState = game::race::RunState;

// What a tick gathers of the game, once.
using TickRecords = common::steps::Records<Tuning, SessionSlot, SessionRecords, Inputs, Settings, Sound, Scenario,
                                           MusicCues, ClientConfig, Cameras, Hud, RoomLink, Menus, Account,
                                           GameState, Clock>;

// One tick's rows in their order; the tick ends off a track, while the room
// holds the car, without a run, when a press or the run starts it over.
inline constexpr auto TICK_ROWS = rows(
    row<&session::mark_tuned>,
    gate<&session::on_a_track>,  // hands on `Session` and its own records
    row<&session::room_lets_drive>,
    row<&session::frame::note_race_close>,
    gate<&session::has_run>,  // hands on `Driven`
    gate<&tick_wire>,  // hands on `WireInput`
    gate<&race_step>,  // hands on `RaceStepped`
    row<&session::respawn>,
    row<&session::wheel_effects>,
    row<&count_tick>,
    row<&session::checkpoints>,
    row<&session::water_rings>,
    row<&session::backdrop_run>,
    row<&green_light>,
    row<&finish>,
    row<&session::upload_tick>,
    // The finish path may have started the session over: the cues, the
    // rumble and the car's sound follow the run only while it is still the
    // session's.
    rows(gate<&session::run_after_finish>,  // hands on `RunState`
         row<&session::music_cues>,
         row<&input::rumble>,
         row<&session::car_sound>));

}  // namespace client::app::tick_step
