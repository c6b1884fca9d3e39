#pragma once
// What the game keeps for its sessions between them: the look the
// player's car wears, a record run the account handed over that the next
// session races or the menu's backdrop drives, the menu's backdrop and what
// the next solo start takes.

#include <optional>

#include "client/session/backdrop.hpp"
#include "client/session/flow.hpp"
#include "client/session/seams.hpp"

namespace client::session {

struct SessionRecords {
    std::optional<CarAppearance> local_appearance;
    std::optional<PendingGhost> pending_ghost;  // a record run the account pump handed over
    MenuBackdrop backdrop;                      // its draw, the tracks it waits for, its car's sound
    SoloChoices solo;  // the ghost, the recording and the download the next solo start takes
};

}  // namespace client::session
