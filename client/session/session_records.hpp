#pragma once
// What the game keeps for its sessions between them: the look the
// player's car wears, and a record run the account handed over that the
// next session races or the menu's backdrop drives.

#include <optional>

#include "client/session/backdrop.hpp"
#include "client/session/seams.hpp"

namespace client::session {

struct SessionRecords {
    std::optional<CarAppearance> local_appearance;
    std::optional<PendingGhost> pending_ghost;  // a record run the account pump handed over
};

}  // namespace client::session
