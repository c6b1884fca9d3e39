#pragma once
// The account as the game keeps it: the link to the website and the records
// service, what their answers left between events (the card, the ranked
// standing, the board and world records the menu shows, the saved bests
// asked after), and the desktop self-updater. The pump that carries out
// each event in its order is the game's (app/account_events.hpp).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/account/account.hpp"
#include "client/account/saved_bests.hpp"
#include "client/account/updater/updater.hpp"
#include "client/menu/menu.hpp"

namespace client::account {

struct AccountRecords {
    Account account;
    std::optional<DriverCard> card;    // cleared at every sign-in
    bool saved_bests_offered = false;  // from one sign-in to the next
    // The saved-bests thread's answer, from the scan until it is taken.
    std::optional<SavedBestsReceiver> saved_bests;
    bool ranked_rejoined = false;  // for the whole program run
    std::optional<event::Ranked> ranked;
    // The track whose board the menu shows, and the runs of it the service
    // keeps a replay of: (driver, place from 1, time).
    std::optional<std::string> board_track;
    std::vector<client::menu::BoardEntry> board_replays;
    // Every track's world record by track key.
    std::map<std::string, client::menu::WorldRecord, std::less<>> records;
    // The campaign track whose replay the player chose to watch, until it comes.
    std::optional<std::size_t> pending_watch;
    // Likes came in while a track was driven: the cups are ranked again
    // once the driver leaves it.
    bool cups_to_rank = false;
    // The records service's word on each track's build: the build asked
    // about (its SHA-256 in hexadecimal) and whether the service holds it.
    std::map<std::string, std::pair<std::string, bool>, std::less<>> track_verdicts;
    updater::Updater updater;  // the self-updater, its check and install
};

}  // namespace client::account
