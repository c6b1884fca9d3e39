#pragma once
// The drivers' likes and difficulty votes in the game. A vote changes the
// game's ratings at once, so the menu shows it, and goes to the website
// when the driver is signed in; the answers and the whole ratings table
// come back as account events. New likes re-rank the campaign's cups in
// the menu, or once the driver is back there, keeping the menu on the
// track it had selected.

#include <cstddef>
#include <optional>
#include <string_view>

#include <string>

#include "client/account/account.hpp"
#include "client/account/account_records.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"

namespace client::net {

using client::menu::neighbours::VoteData;

// The vote is the game's at once; it goes to the website when `account` is
// signed in.
void cast_vote(VoteData& votes, client::account::Account& account, std::size_t campaign_index,
               std::optional<client::account::Vote> vote);
// `tier` 0 easy to 4 extreme; none takes the driver's rating back.
void cast_tier_vote(VoteData& votes, client::account::Account& account, std::size_t campaign_index,
                    std::optional<std::size_t> tier);

// The whole ratings table replaces the game's; the cups are ranked again by
// the caller where no track is driven, else once the driver leaves it.
void ratings_loaded(VoteData& votes, const client::account::Ratings& ratings);
void vote_counted(VoteData& votes, const client::account::event::Voted& voted);
// The shown votes go back to what the website holds; the answer is the
// notice that tells the driver.
common::OwnText vote_failed(client::account::Account& account, std::string_view track, std::string_view why);
void tier_vote_counted(VoteData& votes, const client::account::event::TierVoted& voted);

// The cups ranked by the likes the game holds; the menu's highlight stays
// on the selected track when it stays in the cup shown.
void rank_cups(client::account::AccountRecords& records, const VoteData& votes, client::menu::Menu& menu);
// Leaving a track: the likes that came in on it rank the cups now.
void rank_cups_on_leaving(client::account::AccountRecords& records, client::menu::MenuRecords& menus);

}  // namespace client::net
