#pragma once
// What the room link asks of its neighbours: the official sign-in ticket (the account layer) and the main
// menu's status connection (the update pumps).

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

// The main menu's status connection: requests every 3 s, the ranked ask.
void menu_status(Game& game);

// Asks the website for a sign-in ticket for the room server; the join goes
// on when the account hands the answer over.
void ask_ticket(Game& game, const game::wire::SocketAddress& server);

}  // namespace client::net
