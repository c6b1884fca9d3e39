#pragma once
// The account's answers in the game. Once per update step the pump takes
// the events the account layer produced and carries each out in its order:
// the sign-in loads the card, progress, records, ratings, settings and the
// ranked standing; a ticket opens the room link; a ranked match under way is
// rejoined once; checked, queued, forgotten and refused runs become notices,
// the world place of the finish, the announcer's line and reloads.
//
//   game.pump_account(context);   // Game::update, once per step
//
// Everything here runs on the main thread and never waits.

#include <string_view>

#include "client/account/account.hpp"
#include "client/app/game_fwd.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace client::app {

// One event, run to its end.
void handle_account_event(Game& game, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context);

// Gives up a join for want of a sign-in ticket.
void ticket_failed(Game& game, std::string_view reason);

}  // namespace client::app
