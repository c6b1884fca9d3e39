#pragma once
// A driver that speaks the client's side of the protocol with the game's own
// wire code, for tests of the room server. It owns a UDP socket on a
// loopback address, sends client messages (plainly or in reliable
// envelopes), and reads the server's datagrams into an inbox: reliable
// envelopes are acknowledged (unless told not to) and unwrapped, repeats
// dropped, and relayed inputs collected per driver and run in tick order.
//
//     TestDriver ana;
//     ana.connect(server_port, "Ana");
//     ana.send(ClientMessage{ClientMessage::TrackLoaded{hash}});
//     auto* state = ana.wait_for<ServerMessage::RoomState>();

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/socket_address.hpp"
#include "server/tests/support/progress.hpp"

namespace server::testing {

using game::wire::SocketAddress;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a test asks of a connect; the rest is what this build's client sends.
struct ConnectOptions {
    std::string version;  // empty: this build's version text
    std::string car = "gt_v10";
    std::string flag;
    std::string ticket;  // the sign-in ticket an official server redeems
    game::wire::style::CarStyle style;
    game::wire::messages::Mode mode = game::wire::messages::Mode::TimeAttack;
};

// One received datagram, as it came.
struct Received {
    std::vector<std::uint8_t> bytes;
    ServerMessage message;  // the envelope itself for a reliable message
};

class TestDriver {
public:
    // How often an unanswered Connect is said again, as the client does.
    static constexpr milliseconds CONNECT_AGAIN{200};

    // Binds a socket on `ip` ("127.0.0.1", "127.0.0.2", "::1"), port chosen by the system.
    explicit TestDriver(std::string ip = "127.0.0.1");

    // Sends Connect (again every 200 ms while unanswered, as the client
    // does) until ConnectAccepted or ConnectRejected arrives. The answer, or
    // nothing once no datagram has come for `stall`.
    std::optional<ServerMessage> connect(std::uint16_t port, std::string name,
                                         const ConnectOptions& options = {},
                                         milliseconds stall = NO_PROGRESS);

    void send(const ClientMessage& message);
    // In a reliable envelope with this driver's next sequence number.
    void send_reliable(const ClientMessage& message);
    void send_bytes(const std::vector<std::uint8_t>& bytes);

    // Reads everything that arrives within `for_time` (at least one pass).
    void pump(milliseconds for_time = milliseconds(0));
    // Pumps until `done` holds; whether it does. Each datagram that comes is
    // progress: it gives up once none has come for `stall` (a server that
    // answers is waited for however slowly it does, one that has stopped is
    // not).
    bool pump_until(const std::function<bool()>& done, milliseconds stall = NO_PROGRESS);

    // The first message of the kind in the inbox (unwrapped) for which `match`
    // holds, pumping until it comes; null once no datagram has come for
    // `stall`.
    template <class T>
    const T* wait_for(const std::function<bool(const T&)>& match = nullptr,
                      milliseconds stall = NO_PROGRESS) {
        const T* found = nullptr;
        pump_until(
            [&] {
                found = find<T>(match);
                return found != nullptr;
            },
            stall);
        return found;
    }
    template <class T>
    const T* find(const std::function<bool(const T&)>& match = nullptr) const {
        for (const ServerMessage& m : inbox) {
            if (const T* v = std::get_if<T>(&m.value); v && (!match || match(*v))) return v;
        }
        return nullptr;
    }
    template <class T>
    std::size_t count() const {
        std::size_t n = 0;
        for (const ServerMessage& m : inbox) n += std::holds_alternative<T>(m.value) ? 1 : 0;
        return n;
    }

    const SocketAddress& address() const { return address_; }
    // Where its messages and acknowledgements go.
    void aim(const SocketAddress& server) { server_ = server; }
    SocketAddress server() const { return server_; }

    // Messages in arrival order, reliable ones unwrapped and taken once.
    std::vector<ServerMessage> inbox;
    // Every datagram as it came, envelopes and repeats included.
    std::vector<Received> datagrams;
    // Relayed inputs by (driver, run): each tick's input in tick order.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<game::wire::WireInput>> relayed;
    // Relayed inputs that did not continue what was held (a gap or a repeat).
    std::size_t relay_out_of_order = 0;
    std::size_t largest_datagram = 0;
    // The server's latest word on how many inputs of which run it holds.
    std::optional<game::wire::messages::InputsHeld> held;
    bool ack_reliable = true;
    std::optional<game::wire::PlayerId> id;

private:
    void take(std::vector<std::uint8_t> bytes);

    game::wire::NetworkSocket socket_;
    SocketAddress address_;
    SocketAddress server_;
    std::set<std::uint32_t> seen_;
    std::uint32_t next_seq_ = 1;
};

// The client's Inputs of ticks [first, first + count) of a run, with inputs
// that differ from tick to tick (steering follows the tick number), so that
// no two neighbours are equal and the run coding cannot hide a lost tick.
ClientMessage inputs_message(std::uint32_t run, std::uint32_t first, std::uint32_t count);
// The input a driver gives at a tick in `inputs_message`.
game::wire::WireInput input_at(std::uint32_t tick);

}  // namespace server::testing
