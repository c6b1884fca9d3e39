#pragma once
// What the player's run collected in a tick: a checkpoint's split on the HUD,
// and at the finish the replay, the room's claim, the delta to the raced
// time, the new target, the medals and personal bests, the campaign's
// progress and the records service, the finish menu and the award the HUD
// shows (`Game::hud_records.finish` with its clock).
//
//   const std::size_t before = finish_path::collected(run);   // before the step
//   ... step the runs ...
//   finish_path::checkpoints(game, run, before);
//   if (turned_finished) finish_path::finish(game, track);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/seams.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"

namespace velarkin_client {
class Game;
}

namespace client::session::finish_path {

// How long the split of a checkpoint and the delta of a finish stay up, s.
inline constexpr double SPLIT_S = 3.0;
inline constexpr double DELTA_S = 10.0;
inline constexpr double REFUSED_S = 10.0;

// How many of the run's checkpoints are collected.
std::size_t collected(const game::race::RunState& run);

// After a tick's step, given `collected` before it: when it grew, the latest
// split among the checkpoints collected on this race tick (the higher index
// on equal times) goes on the HUD for 3 s, with its delta to the raced run's
// split when there is one, and is logged.
void checkpoints(velarkin_client::Game& game, const game::race::RunState& run, std::size_t collected_before);

// The run turned finished in this tick: everything a finish brings, in order.
void finish(velarkin_client::Game& game, const game::track::Track& track);

// The medal a time reaches against author, gold, silver and bronze times:
// 4 at most the author time … 1 at most bronze, else 0.
std::uint8_t medal_level(game::race::RaceTime time, const std::array<game::race::RaceTime, 4>& medals);

// The player's like of a track as the finish menu starts from it.
client::menu::finish_menu::RatingState rated_in(const client::menu::seam::VoteData& votes, std::string_view track);

// The tier the finish menu's difficulty row starts at: the player's own vote,
// else the median of at least ten votes, else the campaign's tier.
std::uint32_t starting_tier(const client::menu::seam::VoteData& votes, std::string_view track,
                            std::uint32_t campaign_tier);

// The refused-builds table holds this track's name, not superseded, for this
// very file.
bool refused_build(const velarkin_client::Game& game, std::string_view track, const game::track::Track& loaded);

}  // namespace client::session::finish_path
