#pragma once
// The main menu's own link to the room server (`net::menu_status`), fed
// from the game's records once per update step: wanted while a signed-in
// player whose progress is read sits in the main menu outside a room.

#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/start/config.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"

namespace client::app {

enum class GameState : std::uint8_t;
struct GameHooks;

// Once per update step.
void menu_status(client::net::RoomLink& room_link,
                 client::session::OfSession<client::session::RoomSide, client::session::BackdropSide> session,
                 GameState state, const client::menu::MenuRecords& menus,
                 client::account::AccountRecords& account_records, const ClientConfig& config,
                 const GameHooks& hooks);

}  // namespace client::app
