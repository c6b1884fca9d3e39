#pragma once
// What the account's answers leave in the game's account records
// (account/account_records.hpp): the campaign progress, the boards' kept
// replays and the world records; and the texts that tell of a checked run.
// The pump that carries out each event in its order is the game's
// (app/account_events.hpp); votes and settings have their own headers here.

#include <cstdint>
#include <string>
#include <string_view>

#include "client/account/account.hpp"
#include "client/account/account_records.hpp"

namespace client::net {

// The signed-in account's card, progress, records, ratings, settings and
// ranked standing asked for.
void load_after_sign_in(client::account::Account& account);
// The account's campaign progress replaces `progress`.
void take_progress(client::content::Progress& progress, const client::account::event::Progress& e);
// The board's runs that keep a replay, when it is the board the menu shows.
void take_board_replays(client::account::AccountRecords& records, const client::account::event::Board& e);
void take_world_records(client::account::AccountRecords& records, const client::account::event::Records& e);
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
