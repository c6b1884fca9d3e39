#include "client/app/finish_in_game.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/app/sound_upkeep.hpp"
#include "client/session/frame/frame_steps.hpp"
#include "client/session/session_flow.hpp"
#include "game/race/race_time.hpp"

namespace client::app {

namespace {

std::string time_or_none(const std::optional<game::race::RaceTime>& time) {
    return time ? game::race::format_time(*time) : std::string("none");
}

// Under a scenario: the run's replay driven again and compared with the live run.
void check_replay(client::scenario::ScenarioRunner& scenario, const client::session::Session& session,
                  const client::settings::tune_panel::TuningRecords& tuning, const ClientConfig& config,
                  const client::settings::GameSettings& settings, const game::race::RunState& run) {
    scenario.on_finish(client::session::view_of(session), tuning.car_params, config.car,
                       settings.player_name);
    const auto& facts = scenario.facts;
    std::fputs(fmt::format("[TICK:{}] replay re-simulation finish {} vs live {}: {}\n", run.ticks,
                           time_or_none(facts.replay_finish), time_or_none(run.finish_time),
                           facts.replay_reproduces.value_or(false) ? "identical" : "DIFFERENT")
                   .c_str(),
               stdout);
}

}  // namespace

void finish_run(client::session::Session& s, const game::track::Track& track, client::audio::GameAudio& sound,
                client::hud::HudRecords& hud_records, const client::settings::GameSettings& settings,
                std::optional<client::scenario::ScenarioRunner>& scenario, double now, const ClientConfig& config,
                const client::net::RoomLink& room_link, client::menu::MenuRecords& menus,
                client::account::AccountRecords& account_records, client::session::SessionRecords& session_records,
                client::input::InputRecords& inputs, const client::settings::tune_panel::TuningRecords& tuning) {
    // Said before the run is offered to the records, against the best before it.
    voice_crossed_line(sound, {*s.run, s.identity, s.board, s.room}, hud_records, settings.player_name, scenario,
                       now);
    client::session::Finished finished = client::session::finish_run(
        s, track,
        {.car = config.car,
         .player = settings.player_name,
         .now = now,
         .room = room_link.mode,
         .votes = menus.votes,
         .verdicts = account_records.track_verdicts,
         .campaign = session_records.campaign},
        session_records, menus, hud_records, account_records.account);
    // The menu after this finish; pad keys pressed before it was there are not its.
    if (finished.menu_offered) {
        inputs.input.pad_menu_keys.clear();
        inputs.input.analog_active = true;
    }
    if (scenario && finished.campaign_time) scenario->facts.finishes.push_back(std::move(*finished.campaign_time));
    if (scenario) check_replay(*scenario, s, tuning, config, settings, *s.run);
}

void finish(client::session::Session& session, const client::session::Driven& driven,
            const client::session::RaceStepped& stepped, client::audio::GameAudio& sound,
            client::hud::HudRecords& hud_records, const client::settings::GameSettings& settings,
            std::optional<client::scenario::ScenarioRunner>& scenario, const client::session::TickClock& clock,
            const ClientConfig& config, const client::net::RoomLink& room_link, client::menu::MenuRecords& menus,
            client::account::AccountRecords& account_records, client::session::SessionRecords& session_records,
            client::input::InputRecords& inputs, const client::settings::tune_panel::TuningRecords& tuning) {
    if (!client::session::frame::finished_now(session, driven.run, stepped.before)) return;
    finish_run(session, *driven.track, sound, hud_records, settings, scenario, clock.now, config, room_link, menus,
               account_records, session_records, inputs, tuning);
}

}  // namespace client::app
