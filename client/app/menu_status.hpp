#pragma once
// The main menu's own link to the room server while a signed-in player sits
// in it: a status request at once and every 3 s, the newest answer kept with
// the time it came, and the player's ranked state asked every 5 s.
//
// The server's name is looked up on a short-lived thread, so a lookup that
// hangs never stops the menu; a failed lookup is tried again after 3 s.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "client/app/game_fwd.hpp"
#include "client/net/room_link.hpp"
#include "common/error.hpp"
#include "game/wire/messages/server_status.hpp"
#include "game/wire/socket_address.hpp"

namespace client::app {

inline constexpr std::chrono::seconds STATUS_EVERY{3};
inline constexpr std::chrono::seconds RANKED_EVERY{5};
inline constexpr std::chrono::seconds LOOKUP_RETRY{3};

// Once per update step.
void menu_status(Game& game);

}  // namespace client::app
