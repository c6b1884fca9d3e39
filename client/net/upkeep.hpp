#pragma once
// The room link's share of every update step: one tick of the link
// (reliable resends, the clock message once a second), then the messages it
// received, in arrival order, for the game to hand on one by one. Solo and
// behind the menu there is no link: nothing is read or sent.

#include <vector>

#include "client/net/network_client.hpp"

namespace client::net {

// Ticks `link` by `dt` seconds and gives what arrived since the last step.
std::vector<ServerMessage> link_step(NetworkClient& link, float dt);

}  // namespace client::net
