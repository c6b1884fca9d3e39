#pragma once
// The room link's names as the app sees them, and stand-ins for what other
// folders will own: the official sign-in ticket (the account layer), the
// main menu's status connection (the update pumps), and where the room's
// records live until the race session holds them.

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {

class Game;

namespace net {

using NetworkClient = ::client::net::NetworkClient;
using RoomRecords = ::client::net::RoomRecords;
using ::client::net::OFFICIAL_SERVER;

// The main menu's status connection: requests every 3 s, the ranked ask.
void menu_status(Game& game);

// Asking the website for a sign-in ticket is the account layer's. Until it
// lands the join goes on at once with an empty ticket: a server that needs
// one refuses with its own reason, which the player then sees.
void ask_ticket(Game& game, const game::wire::SocketAddress& server);

}  // namespace net
}  // namespace velarkin_client
