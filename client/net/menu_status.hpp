#pragma once
// The main menu's own link to the room server while a signed-in player sits
// in it: a status request at once and every 3 s, the newest answer kept with
// the time it came, and the player's ranked state asked every 5 s.
//
// The server's name is looked up on a short-lived thread, so a lookup that
// hangs never stops the menu; a failed lookup is tried again after 3 s.
//
//   if (wanted) menu_status::update(room_link.menu_link, account, server, now); else menu_status::close(...);

#include <chrono>
#include <string>

#include "client/account/account.hpp"
#include "client/net/room_link.hpp"

namespace client::net::menu_status {

inline constexpr std::chrono::seconds STATUS_EVERY{3};
inline constexpr std::chrono::seconds RANKED_EVERY{5};
inline constexpr std::chrono::seconds LOOKUP_RETRY{3};

// One update step while the menu wants the link: `server` is the room
// server's name and port, `now` the monotonic clock's reading.
void update(MenuStatus& link, account::Account& account, std::string server,
            std::chrono::steady_clock::time_point now);

// The link closed while the menu does not want it; the ranked asks go on
// as they were timed.
void close(MenuStatus& link);

}  // namespace client::net::menu_status
