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

#include "client/account/account.hpp"

namespace velarkin_client {
class Game;
}  // namespace velarkin_client

namespace client::net {

using velarkin_client::Game;

void cast_vote(Game& game, std::size_t campaign_index, std::optional<client::account::Vote> vote);
// `tier` 0 easy to 4 extreme; none takes the driver's rating back.
void cast_tier_vote(Game& game, std::size_t campaign_index, std::optional<std::size_t> tier);

void ratings_loaded(Game& game, const client::account::Ratings& ratings);
void vote_counted(Game& game, const client::account::event::Voted& voted);
void vote_failed(Game& game, std::string_view track, std::string_view why);
void tier_vote_counted(Game& game, const client::account::event::TierVoted& voted);

// The cups ranked by the likes the game holds; the menu's highlight stays
// on the selected track when it stays in the cup shown.
void rank_cups(Game& game);

}  // namespace client::net
