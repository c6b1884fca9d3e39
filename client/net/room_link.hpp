#pragma once
// What the game keeps of its links to room servers: the room kind, the
// hosted server's port and the sign-in ticket the next Connect carries, the
// main menu's own status link, the campaign tracks whose room build was
// fetched once, and the room as the link learned it. A track's room link
// itself lives in its session.
//
//   const std::string server = room_link.server_text(config.server, config.official);
//   if (!room_link.needs_ticket(address, config.sign_in_ticket)) ... open the link ...
//   for (auto& message : room_link.update(link, dt)) ... hand each on ...
//   if (net::went_silent(link, SILENT_PLAY_LIMIT_S, monotonic())) ... give up ...

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"
#include "common/error.hpp"
#include "game/race/mode.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/socket_address.hpp"

namespace client::account {
struct Account;
}
namespace client::settings {
struct GameSettings;
}

namespace client::net {

// The connection time-outs: more than this many seconds without an answer.
inline constexpr float HANDSHAKE_LIMIT_S = 12.0f;
inline constexpr float SILENT_LOAD_LIMIT_S = 30.0f;
inline constexpr float SILENT_PLAY_LIMIT_S = 10.0f;
// Connect goes again this often until the room answers.
inline constexpr float CONNECT_RESEND_S = 0.25f;

// The room servers' port when the address names none.
inline constexpr std::string_view ROOM_PORT = "27030";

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

    // The room server as the player knows it, for messages and the lookup:
    // the hosted one on loopback, else `server` (--server), else `official`,
    // else the official one; the room port when the text names none.
    std::string server_text(const std::optional<std::string>& server,
                            const std::optional<std::string>& official) const;
    common::Result<game::wire::SocketAddress> server_addr(const std::optional<std::string>& server,
                                                          const std::optional<std::string>& official) const;
    // The Connect this link sends: the claimed name or the player's, the
    // car, the flag the account knows for the signed-in driver (none signed
    // out), the ticket, the car's look and the room kind.
    game::wire::messages::ClientMessage::Connect connect_message(
        const std::optional<std::string>& claimed_name, const std::string& car,
        const client::account::Account& account, const client::settings::GameSettings& settings) const;
    // Whether joining `server` waits for a sign-in ticket first: a remote
    // server, or a loopback one with `sign_in_ticket`, never the hosted
    // one. The ticket of an earlier join is dropped either way.
    bool needs_ticket(const game::wire::SocketAddress& server, bool sign_in_ticket);
    // The link's share of the update step: the room's lines left out are
    // told once their window ends (in a silent room and after leaving too,
    // not only when a later line comes), then `link` ticks by `dt` s
    // (reliable resends, the clock message) and gives what arrived, in
    // arrival order. Nothing is read or sent without a link.
    std::vector<ServerMessage> update(NetworkClient* link, float dt);
};

// A status answer with the wall-clock ms it came at (`wall_ms`).
using StampedStatus = std::pair<game::wire::messages::ServerStatus, std::uint64_t>;

// The room server's one last status answer the game holds: the newer of the
// menu link's and the room's; none before any came.
const StampedStatus* last_status(const RoomLink& link);

// A loopback address: 127.x.x.x or ::1.
bool loopback(const game::wire::SocketAddress& address);

// Seconds from `then` to `now` on the monotonic clock; none when it went backwards.
std::optional<float> seconds_between(std::chrono::steady_clock::time_point then,
                                     std::chrono::steady_clock::time_point now);

// Whether the room has said nothing to `link` for more than `limit_s` s by `now`.
bool went_silent(const NetworkClient& link, float limit_s, std::chrono::steady_clock::time_point now);

}  // namespace client::net
