#pragma once
// The finish path as the game runs it: the announcer's line, the session's
// finish (`session::finish_run`) with the values it reads of the records,
// then what only the game does after it (the pads' keys let go for the
// finish menu) and the scenario's check of the replay. The tick's row
// `finish` (tick_rows.hpp), after the race step:
//
//   row<&app::finish>

#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/start/config.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/tick_duties.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"

namespace client::app {

// The player's run turned finished: everything a finish brings, in order,
// on `track`.
void finish_run(client::session::Session& session, const game::track::Track& track, client::audio::GameAudio& sound,
                client::hud::HudRecords& hud_records, const client::settings::GameSettings& settings,
                std::optional<client::scenario::ScenarioRunner>& scenario, double now, const ClientConfig& config,
                const client::net::RoomLink& room_link, client::menu::MenuRecords& menus,
                client::account::AccountRecords& account_records, client::session::SessionRecords& session_records,
                client::input::InputRecords& inputs, const client::settings::tune_panel::TuningRecords& tuning);

// The tick's row: the finish path when the run turned finished in this
// tick, not once the room's race ran out nor behind the menu, on the track
// the tick drove.
void finish(client::session::Session& session, const client::session::Driven& driven,
            const client::session::RaceStepped& stepped, client::audio::GameAudio& sound,
            client::hud::HudRecords& hud_records, const client::settings::GameSettings& settings,
            std::optional<client::scenario::ScenarioRunner>& scenario, const client::session::TickClock& clock,
            const ClientConfig& config, const client::net::RoomLink& room_link, client::menu::MenuRecords& menus,
            client::account::AccountRecords& account_records, client::session::SessionRecords& session_records,
            client::input::InputRecords& inputs, const client::settings::tune_panel::TuningRecords& tuning);

}  // namespace client::app
