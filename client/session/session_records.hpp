#pragma once
// What the game keeps for its sessions between them: the look the
// player's car wears, a record run the account handed over that the next
// session races or the menu's backdrop drives, the menu's backdrop, what
// the next solo start takes, and the replay being watched.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/session/backdrop.hpp"
#include "client/session/content_links.hpp"
#include "client/session/flow.hpp"
#include "game/race/replay/replay.hpp"

namespace client::session {

struct SessionRecords {
    std::optional<CarAppearance> local_appearance;
    std::optional<PendingGhost> pending_ghost;  // a record run the account pump handed over
    MenuBackdrop backdrop;                      // its draw, the tracks it waits for, its car's sound
    SoloChoices solo;  // the ghost, the recording and the download the next solo start takes
    // The replay watched (--replay, a board place's run or a shipped
    // medal's recording): its inputs drive the player's car.
    std::optional<game::race::Replay> watch_replay;
    // Whose run a board place's replay is (driver, time), from the moment it
    // is picked until the solo start that watches it takes it into its
    // session: a track still to be downloaded must not lose it.
    std::optional<std::pair<std::string, game::race::RaceTime>> watch_label;
    // The campaign's tracks in order: the content's one catalogue
    // (`campaign_maps`), never a copy of it, so that a campaign index the
    // menus, the cups or the records service hand over names the entry the
    // session plays. A test may stand a list of its own in.
    std::reference_wrapper<const std::vector<CampaignMap>> campaign{campaign_maps()};
};

}  // namespace client::session
