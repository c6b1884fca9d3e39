#pragma once
// The main menu's own link to the room server while a signed-in player sits
// in it: a status request at once and every 3 s, the newest answer kept with
// the time it came, and the player's ranked state asked every 5 s.
//
// The server's name is looked up on a short-lived thread, so a lookup that
// hangs never stops the menu; a failed lookup is tried again after 3 s.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "client/app/game_fwd.hpp"
#include "client/net/network_client.hpp"
#include "common/error.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/socket_address.hpp"

namespace client::app {

inline constexpr std::chrono::seconds STATUS_EVERY{3};
inline constexpr std::chrono::seconds RANKED_EVERY{5};
inline constexpr std::chrono::seconds LOOKUP_RETRY{3};

struct MenuStatus {
    std::optional<client::net::NetworkClient> net;
    std::optional<std::chrono::steady_clock::time_point> asked_at;  // the last status request on `net`
    // A lookup running; none once it answered.
    std::optional<std::future<common::Result<game::wire::SocketAddress>>> lookup;
    std::optional<std::chrono::steady_clock::time_point> retry_at;  // after a failed lookup
    // The newest answer and the wall-clock ms it came at.
    std::optional<std::pair<game::wire::messages::ServerStatus, std::uint64_t>> server_status;
    std::optional<std::chrono::steady_clock::time_point> ranked_asked_at;
    // Looks the server's name up, on the lookup thread; empty: the system's
    // resolver. Tests hand in one that answers late or never.
    std::function<common::Result<game::wire::SocketAddress>(const std::string& server)> resolve;
};

// Once per update step.
void menu_status(Game& game);

}  // namespace client::app
