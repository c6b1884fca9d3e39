#pragma once
// The account's events as the game carries them out: net/account_events.hpp
// handles each event in the records below the session and answers what it
// asks of the game above (a notice, the announcer's line, a watch, a
// rejoin, a download again, a scenario's facts); this is the gathering of
// what the events read of the game and the carrying out of those asks.
//
//   game.pump_account(context);   // Game::update, once per step
//
// Everything here runs on the main thread and never waits.

#include "client/account/account.hpp"
#include "client/app/game_fwd.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace client::app {

// One event, run to its end: handled in the records, then what it asks
// carried out in its order.
void handle_account_event(Game& game, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
