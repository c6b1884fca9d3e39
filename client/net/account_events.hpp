#pragma once
// The account's answers in the game. Once per update step the pump takes
// the events the account layer produced and carries each out in its order:
// the sign-in loads the card, progress, records, ratings, settings and the
// ranked standing; a ticket opens the room link; a ranked match under way is
// rejoined once; checked, queued, forgotten and refused runs become notices,
// the world place of the finish, the announcer's line and reloads.
//
//   game.pump_account(context);   // Game::update, once per step
//
// Everything here runs on the main thread and never waits.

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

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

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

// One event, run to its end.
void handle_account_event(Game& game, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context);

// Gives up a join for want of a sign-in ticket.
void ticket_failed(Game& game, std::string_view reason);

// "st", "nd", "rd" or "th" for a place: 11, 12 and 13 take "th".
std::string_view ordinal_suffix(std::uint64_t place);
// "3rd of 17 on this track", or "not your best" without a place.
std::string place_text(const client::account::RunOutcome& outcome);
// The campaign track's name for its key; any other key as it stands.
std::string track_title(std::string_view track);

}  // namespace client::net
