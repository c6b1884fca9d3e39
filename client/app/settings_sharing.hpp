#pragma once
// What the settings' write and the account's events reach through the
// session: its room link, over which the car's look is shared.

#include <optional>

#include "client/net/network_client.hpp"
#include "client/session/session.hpp"

namespace client::app {

// The session's room link; none without a session or solo.
client::net::NetworkClient* session_link(std::optional<client::session::Session>& session);

}  // namespace client::app
