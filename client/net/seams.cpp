#include "client/net/seams.hpp"

#include "client/app/game.hpp"
#include "common/log.hpp"

namespace client::net {

void menu_status(Game& game) {
    client::app::menu_status(game);
}

void ask_ticket(Game& game, const game::wire::SocketAddress& server) {
    common::log::info("velarkin_client", "asking the website for a sign-in ticket for {}",
                      game.server_text());
    // The answer comes back as an account event: the link opens then.
    (void)server;
    game.account.ask_ticket(game.server_text());
}

}  // namespace client::net
