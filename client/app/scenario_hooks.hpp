#pragma once
// The scenario's hooks under the names the game's other files call them by:
// each hands the records the hook reads to `scenario::ScenarioRunner` and
// carries out what it asks for; without a runner each returns at once.

#include <string>

#include "client/app/game_fwd.hpp"
#include "game/wire/messages/server_message.hpp"

namespace client::app::scenario_hooks {

// adapter: to scenario.hold_for_line
bool hold_for_line(Game& game);
// adapter: to scenario.on_finish
void on_finish(Game& game);
// adapter: to scenario.on_welcome
void on_welcome(Game& game);
// adapter: to scenario.on_server_finish
void on_server_finish(Game& game, const game::wire::messages::server::Finished& finished);
// adapter: to scenario.on_run_rejected
void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected& rejected);
// adapter: to scenario.track_refused, the process ended when it asks
void track_refused(Game& game, const std::string& cause);

}  // namespace client::app::scenario_hooks
