#include "client/app/scenario_hooks.hpp"

#include "client/app/game.hpp"
#include "client/scenario/runner.hpp"

namespace client::app::scenario_hooks {

bool hold_for_line(Game& game) {
    return game.scenario && game.session &&
           game.scenario->hold_for_line(*game.session, game.tuning.car_params);
}

void on_finish(Game& game) {
    if (game.scenario && game.session)
        game.scenario->on_finish(*game.session, game.tuning.car_params, game.config.car,
                                 game.settings.player_name);
}

void on_welcome(Game& game) {
    if (game.scenario) game.scenario->on_welcome(game.session ? &*game.session : nullptr);
}

void on_server_finish(Game& game, const game::wire::messages::server::Finished& finished) {
    if (game.scenario)
        game.scenario->on_server_finish(game.session ? &*game.session : nullptr, game.room_link.room.own_id,
                                        finished);
}

void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected&) {
    if (game.scenario) game.scenario->on_run_rejected();
}

void track_refused(Game& game, const std::string& cause) {
    if (game.scenario && game.scenario->track_refused(cause)) game.exit_process(1);
}

}  // namespace client::app::scenario_hooks
