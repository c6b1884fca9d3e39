#pragma once
// What the settings' write and the account's events reach through the
// session: its room link, and the car's look shared over it.

#include <optional>

#include "client/app/game_fwd.hpp"
#include "client/net/network_client.hpp"
#include "client/session/session.hpp"

namespace client::app {

// The session's room link; none without a session or solo.
client::net::NetworkClient* session_link(std::optional<client::session::Session>& session);

// adapter: to net::share_car_style
void share_car_style(Game& game);

}  // namespace client::app
