#include "client/app/finish_in_game.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/session/session_flow.hpp"
#include "game/race/race_time.hpp"

namespace client::app {

namespace {

std::string time_or_none(const std::optional<game::race::RaceTime>& time) {
    return time ? game::race::format_time(*time) : std::string("none");
}

// Under a scenario: the run's replay driven again and compared with the live run.
void check_replay(Game& game, const game::race::RunState& run) {
    if (game.session)
        game.scenario->on_finish(client::session::view_of(*game.session), game.tuning.car_params,
                                 game.config.car, game.settings.player_name);
    const auto& facts = game.scenario->facts;
    std::fputs(fmt::format("[TICK:{}] replay re-simulation finish {} vs live {}: {}\n", run.ticks,
                           time_or_none(facts.replay_finish), time_or_none(run.finish_time),
                           facts.replay_reproduces.value_or(false) ? "identical" : "DIFFERENT")
                   .c_str(),
               stdout);
}

}  // namespace

void finish_run(Game& game, const game::track::Track& track) {
    client::session::Session& s = *game.session;
    // Said before the run is offered to the records, against the best before it.
    voice_crossed_line(game.sound, {*s.run, s.identity, s.board, s.room}, game.hud_records,
                       game.settings.player_name, game.scenario, game.now);
    client::session::Finished finished = client::session::finish_run(
        s, track,
        {.car = game.config.car,
         .player = game.settings.player_name,
         .now = game.now,
         .room = game.room_link.mode,
         .votes = game.menus.votes,
         .verdicts = game.account_records.track_verdicts,
         .campaign = game.session_records.campaign},
        game.session_records, game.menus, game.hud_records, game.account_records.account);
    // The menu after this finish; pad keys pressed before it was there are not its.
    if (finished.menu_offered) {
        game.inputs.input.pad_menu_keys.clear();
        game.inputs.input.analog_active = true;
    }
    if (game.scenario && finished.campaign_time)
        game.scenario->facts.finishes.push_back(std::move(*finished.campaign_time));
    if (game.scenario) check_replay(game, *s.run);
}

}  // namespace client::app
