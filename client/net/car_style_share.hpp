#pragma once
// Telling the room how the player's car looks: the settings' look goes to
// the room server once per change, and the room's own entry for the driver
// keeps the copy it was last told, so the same look is never sent twice.

#include "client/net/network_client.hpp"
#include "client/net/room.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::net {

// Sends `SetCarStyle` reliably over `link` when the room knows its own
// driver, lists that driver with another look than `look`, and a room link
// is open (`link` is none without one); the listed entry then holds the new
// look. Anything else sends nothing: before the room has accepted the
// driver the look rides with the connect message.
void share_car_style(RoomRecords& room, NetworkClient* link, const game::wire::style::CarStyle& look);

}  // namespace client::net
