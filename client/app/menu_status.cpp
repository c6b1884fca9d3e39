#include "client/app/menu_status.hpp"

#include "client/app/game.hpp"
#include "client/net/menu_status.hpp"

namespace client::app {

void menu_status(client::net::RoomLink& room_link,
                 client::session::OfSession<client::session::RoomSide, client::session::BackdropSide> session,
                 GameState state, const client::menu::MenuRecords& menus,
                 client::account::AccountRecords& account_records, const ClientConfig& config,
                 const GameHooks& hooks) {
    const bool in_room =
        session && session.get<client::session::RoomSide>()->net && !session.get<client::session::BackdropSide>()->on;
    const bool wanted = state == GameState::MainMenu && !in_room && menus.progress_known &&
                        account_records.account.signed_in();
    if (!wanted) return client::net::menu_status::close(room_link.menu_link);
    client::net::menu_status::update(room_link.menu_link, account_records.account,
                                     room_link.server_text(config.server, config.official),
                                     hooks.monotonic());
}

}  // namespace client::app
