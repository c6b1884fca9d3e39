// One tick of play: `run_tick` takes the tick's records from the frame's
// and runs its table (tick_rows.hpp); the duties here are the tick's rows
// that read folders above the session's.
#include <optional>

#include "client/app/flows.hpp"
#include "client/app/frame.hpp"
#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/tick_duties.hpp"
#include "client/app/tick_rows.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/session_flow.hpp"

namespace client::app {

namespace {

// The scripted run's part in a tick's input: a scenario counts every tick
// and drives the live ones, and a room scenario's walk drives the harness's
// recording. Without a scenario there is none, so a tick of play builds no
// callbacks (these capture more than a function keeps without allocating).
TickScript tick_script(std::optional<client::scenario::ScenarioRunner>& scenario,
                       client::session::SessionSeen session, const GameState& state,
                       const ClientConfig& config, client::input::InputRecords& inputs,
                       const client::settings::tune_panel::TuningRecords& tuning) {
    if (!scenario) return {};
    const auto walker = [&scenario, session, &state, &config, &inputs] {
        return client::app::walker(scenario, session, state == GameState::Playing, config.room_runs,
                                   inputs.input);
    };
    TickScript script{
        .drive = {},
        .walk = [walker](
                    bool restart_pressed) { return client::scenario::walk_input(walker(), restart_pressed); },
        .restart_refused = [walker] { client::scenario::restart_refused(walker()); }};
    if (session)
        script.drive = [&scenario, session, &car_params = tuning.car_params](game::sim::Controls sampled) {
            return scenario->drive(session.view(), car_params, sampled);
        };
    return script;
}

}  // namespace

void start_run_over(client::session::Session& session, const client::settings::tune_panel::TuningRecords& tuning,
                    const client::settings::GameSettings& settings, client::menu::MenuRecords& menus,
                    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
                    const double& now) {
    session::start_run(session, tuning, settings.show_ghost, menus, flow_hooks(sound, scenario, now));
}

std::optional<game::wire::WireInput> tick_wire(
    client::session::Session& s, const std::optional<client::session::Session>& slot,
    const client::session::Driven& driven, client::input::InputRecords& inputs,
    const client::settings::GameSettings& settings, const client::settings::tune_panel::TuningRecords& tuning,
    const client::session::SessionRecords& records, client::menu::MenuRecords& menus,
    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
    const GameState& state, const ClientConfig& config, const client::session::TickClock& clock) {
    const std::optional<game::wire::WireInput> wire =
        client::app::tick_input(tick_seen(s.backdrop, s.this_run, s.drawing, s.room), s.notices, driven.run,
                                inputs, settings, tuning.car_params, records.watch_replay,
                                tick_script(scenario, slot, state, config, inputs, tuning), clock.now);
    if (!wire) start_run_over(s, tuning, settings, menus, sound, scenario, clock.now);
    return wire;
}

std::optional<client::session::RaceStepped> race_step(
    client::session::Session& s, const client::session::Driven& driven, const game::wire::WireInput& wire,
    const client::settings::tune_panel::TuningRecords& tuning, client::session::SessionRecords& records,
    const client::settings::GameSettings& settings, client::menu::MenuRecords& menus,
    client::audio::GameAudio& sound, std::optional<client::scenario::ScenarioRunner>& scenario,
    const client::session::TickClock& clock) {
    std::optional<client::session::RaceStepped> stepped =
        client::session::step_race(s, tuning, driven, wire, records, sound);
    if (!stepped) start_run_over(s, tuning, settings, menus, sound, scenario, clock.now);
    return stepped;
}

void count_tick(std::optional<client::scenario::ScenarioRunner>& scenario,
                client::session::SessionSeen session, const GameState& state, const ClientConfig& config,
                client::input::InputRecords& inputs) {
    if (scenario) scenario->tick(session.view());
    client::scenario::walk_ticked(
        client::app::walker(scenario, session, state == GameState::Playing, config.room_runs, inputs.input));
}

void green_light(const client::session::Countdown& countdown, const client::session::BackdropSide& backdrop,
                 const client::session::Driven& driven, const client::session::RaceStepped& stepped,
                 const client::session::SessionRecords& records, client::audio::GameAudio& sound,
                 std::optional<client::scenario::ScenarioRunner>& scenario,
                 const client::session::TickClock& clock) {
    if (!client::session::frame::green_light_due(countdown, backdrop, driven.run, stepped.before) ||
        records.watch_replay)
        return;
    sound.green_light();
    if (scenario) scenario->facts.voice.went(static_cast<float>(clock.now));
}

void run_tick(const Ticking& r, Now now) {
    client::session::TickClock clock{.now = now.s, .rate = r.get<ClientConfig>().clock_rate.value_or(1)};
    common::steps::run(tick_step::TICK_ROWS,
                       tick_step::TickRecords(r.with(r.get<FrameRecords>().music_cues).with(clock)));
}

void Game::tick() {
    run_tick(game_records(*this), Now{now});
}

}  // namespace client::app
