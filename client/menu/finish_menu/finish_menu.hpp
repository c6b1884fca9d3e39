#pragma once
// The small menu after a campaign run or a watched replay: what to do next,
// the thumbs row to like or dislike the track and a difficulty row to vote
// how hard it is, drawn as the HUD's "finish" block at one width that never
// changes while the player moves, steps through tiers or swaps keyboard and
// gamepad. The menu is data and text; the session makes it and the input
// code moves through it and carries out what a row chooses.
//
//   auto menu = FinishMenu::for_finish(track, medal_before, medal_now, ROOM_ALONE,
//                                      RatingState::NotRated, now);
//   if (menu) hud.set_look(ui, "finish", hud::menu_look(menu->look(gamepad)));

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/menu/look.hpp"
#include "game/wire/likes/vote.hpp"

namespace client::menu::finish_menu {

// A campaign difficulty tier: 0 easy to 4 extreme.
using TierIndex = std::uint32_t;

// What a row or a rating chooses.
namespace choice {
struct NextTrack {
    friend bool operator==(const NextTrack&, const NextTrack&) = default;
};
struct DriveAgain {
    friend bool operator==(const DriveAgain&, const DriveAgain&) = default;
};
struct BackToCup {
    friend bool operator==(const BackToCup&, const BackToCup&) = default;
};
struct WatchAgain {
    friend bool operator==(const WatchAgain&, const WatchAgain&) = default;
};
struct LeaveRoom {
    friend bool operator==(const LeaveRoom&, const LeaveRoom&) = default;
};
// The player's new like of the track; none withdraws it.
struct Vote {
    std::optional<game::wire::likes::Vote> value;
    friend bool operator==(const Vote&, const Vote&) = default;
};
struct RateDifficulty {
    std::optional<TierIndex> tier;
    friend bool operator==(const RateDifficulty&, const RateDifficulty&) = default;
};
}  // namespace choice
using FinishChoice =
    std::variant<choice::NextTrack, choice::DriveAgain, choice::BackToCup, choice::WatchAgain,
                 choice::LeaveRoom, choice::Vote, choice::RateDifficulty>;

// The form the log shows: "DriveAgain", "Vote(Some(Up))", "RateDifficulty(None)".
std::string text_of(const FinishChoice& choice);

namespace row {
struct Choice {
    FinishChoice choice;
    friend bool operator==(const Choice&, const Choice&) = default;
};
struct Thumbs {
    friend bool operator==(const Thumbs&, const Thumbs&) = default;
};
struct Difficulty {
    friend bool operator==(const Difficulty&, const Difficulty&) = default;
};
}  // namespace row
using FinishRow = std::variant<row::Choice, row::Thumbs, row::Difficulty>;

// What the game knows of the player's like of the track when the menu is made.
enum class RatingState : std::uint8_t { VotedUp, VotedDown, NotLoaded, NotRated };

// The room kinds a run is driven in, as the room state names them, and 5
// for a run driven alone.
inline constexpr std::uint8_t ROOM_TIME_ATTACK = 0;
inline constexpr std::uint8_t ROOM_ALONE = 5;

struct FinishMenu {
    std::optional<TierIndex> your_tier_vote;  // the player's own vote, as far as known
    std::vector<FinishRow> rows;              // top to bottom
    std::uint32_t track = 0;                  // in the campaign index
    std::uint32_t selected = 0;               // into `rows`
    TierIndex tier = 0;                       // the tier the difficulty row shows and votes
    std::optional<std::uint32_t> width;       // characters of every drawn line, set by `look`
    float opened_at = 0.0f;                   // s of the client's running time
    game::wire::likes::Vote thumb = game::wire::likes::Vote::Up;  // the thumbs row's cursor
    std::optional<game::wire::likes::Vote> vote;                  // the player's like now
    // The next track's name as it was when the menu was made: the cups are
    // re-ranked while the game runs, and the row must keep its title.
    std::string next_title;

    // After a finished run on a campaign track, given the medal level held
    // before and the one the run earned (0 none, 4 the best); none when no
    // menu is offered: in any room but time attack, or without a better
    // medal on a track the player rated (or whose votes are not loaded).
    static std::optional<FinishMenu> for_finish(std::uint32_t track, std::uint8_t medal_before,
                                                std::uint8_t medal_now, std::uint8_t room_kind,
                                                RatingState rated, float now);
    // After a watched replay of a campaign track: always a menu.
    static FinishMenu for_watch(std::uint32_t track, RatingState rated, float now);

    // The lines as built, with the gamepad's hints or the keyboard's.
    MenuLook look_as_is(bool gamepad) const;
    // The lines padded to the menu's one width, found on the first call.
    MenuLook look(bool gamepad);
    // Whether Left and Right belong to the selected row (thumbs, difficulty).
    bool picks_sideways() const;
};

}  // namespace client::menu::finish_menu
