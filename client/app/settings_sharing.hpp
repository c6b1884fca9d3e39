#pragma once
// What the settings' write and the account's events reach through the
// session: its room link, over which the car's look is shared.

#include "client/net/network_client.hpp"
#include "client/session/room_side.hpp"

namespace client::app {

// The session's room link (of its room side `room`); none without a session
// (no `room`) or solo.
client::net::NetworkClient* session_link(client::session::RoomSide* room);

}  // namespace client::app
