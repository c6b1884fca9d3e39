#include "client/net/seams.hpp"

#include "client/app/game.hpp"
#include "common/log.hpp"

namespace velarkin_client::net {

void menu_status(Game& game) {
    client::app::menu_status(game);
}

void ask_ticket(Game& game, const game::wire::SocketAddress& server) {
    common::log::info("velarkin_client", "asking the website for a sign-in ticket for {}",
                      game.server_text());
    common::log::warn("velarkin_client",
                      "signing in is not built into this client; joining without a ticket");
    game.open_connection(server);
}

}  // namespace velarkin_client::net
