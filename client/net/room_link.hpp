#pragma once
// What the game keeps of its links to room servers: the room kind, the
// hosted server's port and the sign-in ticket the next Connect carries, the
// main menu's own status link, the campaign tracks whose room build was
// fetched once, and the room as the link learned it. A track's room link
// itself lives in its session.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"
#include "common/error.hpp"
#include "game/race/mode.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/socket_address.hpp"

namespace client::net {

// The main menu's own link to the room server while a signed-in player sits
// in it (app/menu_status.hpp keeps it up).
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

struct RoomLink {
    // The room kind Connect asks for: `--room`, then the menu row taken;
    // ranked when a ranked queue is rejoined.
    game::race::modes::Mode mode = game::race::modes::Mode::TimeAttack;
    std::optional<std::uint16_t> hosted_port;  // the room server this process hosts
    std::string net_ticket;                    // the sign-in ticket for the next Connect, empty for none
    MenuStatus menu_link;                      // the main menu's own link to the room server
    std::set<std::string> noted_tracks;        // campaign ids whose room build was fetched once
    RoomRecords room;                          // the room as the link learned it, new with every join
};

}  // namespace client::net
