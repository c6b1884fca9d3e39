#pragma once
// The client's end of the room link: one UDP socket, a reader thread that
// waits in the kernel (100 ms at a time) and hands each datagram of the
// server over a channel, and the protocol's small reliability layer.
//
//   auto link = NetworkClient::connect(server, profile);   // nothing is sent yet
//   link->send(connect);                                   // once
//   link->tick(dt);                                        // every update: resends, pings
//   for (auto& message : link->receive_all()) handle(message);
//
// Every field is the owner's, except the socket, the running flag, the
// channel and when the server was last sent anything, which the reader
// thread shares: it acknowledges reliable messages as they arrive and keeps
// the link alive with pings while the owner is silent. Dropping the client stops the
// reader within one receive time-out.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/line_limiter.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/net_sim/net_sim.hpp"
#include "game/wire/socket_address.hpp"

namespace client::net {

using ClientMessage = game::wire::messages::ClientMessage;
using ServerMessage = game::wire::messages::ServerMessage;
using Instant = std::chrono::steady_clock::time_point;

// A reliable message is sent at most this often, this far apart.
inline constexpr std::uint8_t RELIABLE_SENDS = 30;
inline constexpr float RELIABLE_RESEND_S = 0.2f;
inline constexpr float PING_EVERY_S = 1.0f;
// The reader pings the server itself once nothing has gone to it for this
// long: the owner's pings follow its update steps, which a slow frame
// stretches or stops (a first draw of a big track, a machine whose cores
// are busy), and the server gives up a driver it has not heard from.
inline constexpr auto KEEP_ALIVE_AFTER = std::chrono::seconds(2);
// ... but only while the owner has ticked the link within this long: a game
// stuck for good (a thread waiting on itself) goes silent, and the room gives
// its driver up as it would a lost one, rather than holding a car that never
// moves. The longest frame a busy machine was seen to draw was 4.5 s, the
// room's longest wait for a driver 45 s (while a track loads).
inline constexpr auto KEEP_ALIVE_FOR = std::chrono::seconds(60);
inline constexpr std::size_t SEEN_RELIABLE_IDS = 256;
inline constexpr std::size_t ROUND_TRIP_SAMPLES = 10;

// The official room server.
inline constexpr std::string_view OFFICIAL_SERVER = "rooms.velarkin.net:27030";

// Milliseconds since the Unix epoch on the real-time clock; 0 before it.
std::uint64_t wall_ms();

// Whether the link's reader pings the server itself at `now`: nothing went
// out for `KEEP_ALIVE_AFTER`, and the owner ticked the link within
// `KEEP_ALIVE_FOR` (never, for a link it has not ticked).
bool reader_pings(Instant now, Instant last_sent, std::optional<Instant> last_ticked);

// The first IPv4 address a "host:port" text resolves to: the socket is an
// IPv4 one and could never reach an IPv6 server.
common::Result<game::wire::SocketAddress> resolve_ipv4(std::string_view text);

// Datagrams as the reader files them: their bytes end to end, with each
// one's length and arrival. The reader fills one while the owner reads the
// other and the two change places at each `receive_all`, so that once both
// have grown to a busy room's traffic no datagram takes fresh memory.
struct Inbox {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> sizes;
    std::vector<Instant> received;

    void clear() {
        bytes.clear();
        sizes.clear();
        received.clear();
    }
};

class NetworkClient {
public:
    struct Shared;

    // Opens the socket and starts the reader thread; sends nothing.
    static common::Result<NetworkClient> connect(
        const game::wire::SocketAddress& server,
        std::optional<game::wire::net_sim::NetSimProfile> conditioner = {},
        std::uint64_t conditioner_seed = 1);

    NetworkClient(NetworkClient&&) noexcept;
    NetworkClient& operator=(NetworkClient&&) noexcept;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;
    ~NetworkClient();

    void send(const ClientMessage& message);
    void send_reliable(const ClientMessage& message);
    // One prepared datagram to the server; a failure is logged, never returned.
    void send_bytes(std::span<const std::uint8_t> bytes);
    // Resends what is due, forgets what went 30 times, pings once a second.
    // From the first call on, the reader pings too whenever nothing went to
    // the server for `KEEP_ALIVE_AFTER` (see `reader_pings`).
    void tick(float dt);
    // Everything that arrived since the last call, in arrival order, with
    // acks, pongs and repeats taken care of.
    std::vector<ServerMessage> receive_all();
    // The least of the kept round-trip samples, 0 without one.
    std::uint32_t ping_ms() const;
    // How many datagrams the reader has filed that `receive_all` has not
    // taken yet.
    std::size_t waiting_count() const;

    const game::wire::SocketAddress& server() const { return server_; }
    std::size_t pending_count() const { return pending_.size(); }

    // When a datagram of the server was last taken in (the app's silence
    // time-outs read it); the connect time at first.
    Instant last_datagram_at{};
    std::uint64_t bytes_received = 0;
    std::uint64_t bytes_sent = 0;

private:
    struct Pending {
        std::vector<std::uint8_t> bytes;
        std::uint32_t id = 0;
        float resend_in = RELIABLE_RESEND_S;
        std::uint8_t sends = 1;
    };

    NetworkClient() = default;
    void take(std::span<const std::uint8_t> bytes, std::vector<ServerMessage>& out);

    std::shared_ptr<Shared> shared_;
    // What the last `receive_all` took from the reader, kept to be handed
    // back empty with its room at the next.
    Inbox taken_;
    std::vector<Pending> pending_;
    std::deque<std::uint32_t> seen_ids_;
    std::deque<std::uint32_t> round_trips_;
    std::optional<game::wire::net_sim::NetSim> conditioner_;
    game::wire::SocketAddress server_;
    std::uint32_t next_reliable_id_ = 1;
    float ping_in_ = 0.0f;
    // A server that sends nonsense writes a bounded number of lines about it.
    common::log::LineLimiter lines_{"velarkin_client::network_client"};
};

}  // namespace client::net
