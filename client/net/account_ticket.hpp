#pragma once
// What the room link asks of its neighbours: the official sign-in ticket
// from the account layer.

#include <string_view>

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"

namespace client::account {
struct Account;
}

namespace client::net {

// Asks the website for a sign-in ticket for the room server `server` (as
// the player knows it); the join goes on when the account hands the answer
// over.
void ask_ticket(client::account::Account& account, std::string_view server);

}  // namespace client::net
