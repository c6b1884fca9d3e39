#pragma once
// Telling the room how the player's car looks: the settings' look goes to
// the room server once per change, and the room's own entry for the driver
// keeps the copy it was last told, so the same look is never sent twice.

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

// Sends `SetCarStyle` reliably when the session knows its own driver, the
// room lists that driver with another look, and a room link is open; the
// listed entry then holds the new look. Anything else sends nothing: before
// the room has accepted the driver the look rides with the connect message.
void share_car_style(Game& game);

}  // namespace client::net
