#include "client/app/menu_status.hpp"

#include "client/app/game.hpp"
#include "client/net/menu_status.hpp"

namespace client::app {

void menu_status(Game& game) {
    const bool in_room = game.session && game.session->room.net && !game.session->backdrop.on;
    const bool wanted = game.state == GameState::MainMenu && !in_room && game.menus.progress_known &&
                        game.account_records.account.signed_in();
    if (!wanted) return client::net::menu_status::close(game.room_link.menu_link);
    client::net::menu_status::update(game.room_link.menu_link, game.account_records.account,
                                     game.room_link.server_text(game.config.server, game.config.official),
                                     game.hooks.monotonic());
}

}  // namespace client::app
