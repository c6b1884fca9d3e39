#include "client/net/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client {

namespace net {

void menu_status(Game&) {}
void link_upkeep(Game&) {}

}  // namespace net

// Joining needs the network client; until it lands nothing connects and the
// handshake waits without a session.
void Game::start_connect() {}

std::string Game::server_text() const {
    if (hosted_port) return fmt::format("127.0.0.1:{}", *hosted_port);
    return config.server.value_or("the official server");
}

}  // namespace velarkin_client
