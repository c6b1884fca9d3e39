#pragma once
// The tick's duties that read folders above the session's and so stay in
// app/, each over the records it reads and writes: the tick's input and the
// race step, which start the run over when it asks to, the scripted run's
// count and the green light, whose word the scenario hears. The tick's
// table (tick_rows.hpp) names them with those records.

#include <cstdint>
#include <optional>

#include "client/app/start/config.hpp"
#include "client/audio/game_audio.hpp"
#include "client/input/input_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/tick_duties.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/wire/wire_input.hpp"

namespace client::app {

enum class GameState : std::uint8_t;

// A run from the start line, the scenario hearing of it.
void start_run_over(client::session::Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                    const client::settings::GameSettings& settings, client::menu::MenuRecords& menus,
                    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
                    const double& now);

// The tick's wire input (`tick_input`, the scripted run's part in it
// included); a press that starts the run over starts it and ends the tick.
std::optional<game::wire::WireInput> tick_wire(
    client::session::Session& session, const std::optional<client::session::Session>& slot,
    const client::session::Driven& driven, client::input::InputRecords& inputs,
    const client::settings::GameSettings& settings, const client::settings::tune_panel::TuningRecords& tuning,
    const client::session::SessionRecords& records, client::menu::MenuRecords& menus,
    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
    const GameState& state, const ClientConfig& config, const client::session::TickClock& clock);

// The player's, the ghost's and the backdrop's runs stepped together; a run
// that starts over starts and ends the tick.
std::optional<client::session::RaceStepped> race_step(
    client::session::Session& session, const client::session::Driven& driven, const game::wire::WireInput& wire,
    const client::settings::tune_panel::TuningRecords& tuning, client::session::SessionRecords& records,
    const client::settings::GameSettings& settings, client::menu::MenuRecords& menus,
    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
    const client::session::TickClock& clock);

// The scenario counts the tick, and its room walk hears of it.
void count_tick(std::optional<client::scenario::ScenarioRunner>& scenario,
                client::session::SessionSeen session, const GameState& state, const ClientConfig& config,
                client::input::InputRecords& inputs);

// The green light, for a run that counted down to it and not for a replay
// watched; the scenario hears when it went.
void green_light(const client::session::Countdown& countdown, const client::session::BackdropSide& backdrop,
                 const client::session::Driven& driven, const client::session::RaceStepped& stepped,
                 const client::session::SessionRecords& records, client::audio::GameAudio& sound,
                 std::optional<client::scenario::ScenarioRunner>& scenario,
                 const client::session::TickClock& clock);

}  // namespace client::app
