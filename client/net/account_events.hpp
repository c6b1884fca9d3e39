#pragma once
// What the account's answers leave in the game's account records: the card,
// the campaign progress, the boards' kept replays and the world records;
// and the texts that tell of a checked run. The pump that carries out each
// event in its order is the game's (app/account_events.hpp); votes, settings
// and the saved bests have their own headers here.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/account/account.hpp"
#include "client/menu/menu.hpp"
#include "client/net/saved_bests.hpp"

namespace client::net {

// What the game keeps of the signed-in account between events.
struct AccountRecords {
    std::optional<client::account::DriverCard> card;  // cleared at every sign-in
    bool saved_bests_offered = false;                 // from one sign-in to the next
    // The saved-bests thread's answer, from the scan until it is taken.
    std::optional<SavedBestsReceiver> saved_bests;
    bool ranked_rejoined = false;  // for the whole program run
    std::optional<client::account::event::Ranked> ranked;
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
};

// The signed-in account's card, progress, records, ratings, settings and
// ranked standing asked for.
void load_after_sign_in(client::account::Account& account);
// The account's campaign progress replaces `progress`.
void take_progress(client::content::Progress& progress, const client::account::event::Progress& e);
// The board's runs that keep a replay, when it is the board the menu shows.
void take_board_replays(AccountRecords& records, const client::account::event::Board& e);
void take_world_records(AccountRecords& records, const client::account::event::Records& e);
// A run answered long ago: the progress is loaded again.
void run_forgotten(client::account::Account& account, const client::account::event::RunForgotten& e);

// A time in race units as the game writes times.
std::string time_text(std::uint64_t units);

// "st", "nd", "rd" or "th" for a place: 11, 12 and 13 take "th".
std::string_view ordinal_suffix(std::uint64_t place);
// "3rd of 17 on this track", or "not your best" without a place.
std::string place_text(const client::account::RunOutcome& outcome);
// The campaign track's name for its key; any other key as it stands.
std::string track_title(std::string_view track);

}  // namespace client::net
