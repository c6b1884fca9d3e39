#pragma once
// The account as the game keeps it: the link to the website and the records
// service, what their answers left between events (the card, the ranked
// standing, the board and world records the menu shows, the saved bests
// asked after), and the desktop self-updater; and their duties of the
// update step.
//
//   for (Event& e : records.pump(now)) ...          // net/account_events.hpp handles each
//   records.ask_selected_board(menus);              // in the main menu
//   s.backdrop.ghost_asked = records.ask_backdrop_ghost(track);  // once per backdrop
//   if (auto root = records.pump_updater(idle)) ... // relaunch into the new build

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/account/account.hpp"
#include "client/account/saved_bests.hpp"
#include "client/account/updater/updater.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"

namespace client::account {

struct AccountRecords {
    Account account;
    std::optional<DriverCard> card;    // cleared at every sign-in
    bool saved_bests_offered = false;  // from one sign-in to the next
    // The saved-bests thread's answer, from the scan until it is taken.
    std::optional<SavedBestsReceiver> saved_bests;
    bool ranked_rejoined = false;         // for the whole program run
    std::optional<event::Ranked> ranked;  // cleared at every sign-in and sign-out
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

    // The events of this step, in their order: the saved bests the scan
    // found queued first, then what the account's calls answered.
    std::vector<Event> pump(double now);
    // The record run of the backdrop's board track asked for, as soon as the
    // account has settled whether anyone is signed in; whether it has (the
    // backdrop then asks no more). Until the run comes, or when there is
    // none, the author's recording drives the backdrop.
    bool ask_backdrop_ghost(const std::string& track);
    // The board of times of the campaign track the Cup and Track screens
    // show, asked again only when the selection moves to another track.
    void ask_selected_board(const client::menu::MenuRecords& menus);
    // The self-updater's step (`Updater::pump`); an offered build installs
    // by itself only while `idle_in_menu` (the main menu with no run of the
    // player's own, at most the backdrop) and no run waits to upload, since
    // the relaunch would lose it. The install root once the new build is in
    // place.
    std::optional<std::filesystem::path> pump_updater(bool idle_in_menu);
};

// The update step's row of the main menu: the selected track's board asked
// for (`AccountRecords::ask_selected_board`).
void ask_selected_board(AccountRecords& account_records, const client::menu::MenuRecords& menus);

}  // namespace client::account
