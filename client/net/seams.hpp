#pragma once
// Stand-ins for the network client until it lands: a room link that keeps
// when its last datagram came and counts the connect messages sent, and the
// update step's server-link duties as no-ops.

#include <chrono>
#include <cstdint>

namespace velarkin_client {

class Game;

namespace net {

struct NetworkClient {
    std::chrono::steady_clock::time_point last_datagram_at{};
    std::uint32_t connects_sent = 0;

    void send_connect() { ++connects_sent; }
};

// The main menu's status connection: requests every 3 s, the ranked ask.
void menu_status(Game& game);
// Reliable resends, the clock message, received messages to the handler.
void link_upkeep(Game& game);

}  // namespace net
}  // namespace velarkin_client
