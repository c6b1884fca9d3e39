#pragma once
// What the player's run collected in a tick: a checkpoint's split on the HUD,
// and at the finish the replay, the room's claim, the delta to the raced
// time, the new target, the medals and personal bests, the campaign's
// progress and the records service. The finish answers what the game is to
// carry out (app/finish_in_game.hpp): the finish menu to offer, the award the
// HUD shows and what a scenario notes.
//
//   const std::size_t before = finish_path::collected(run);   // before the step
//   ... step the runs ...
//   finish_path::checkpoints(session, now, run, before);
//   if (turned_finished) told = finish_path::finish(session, track, facts, progress, account);

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/account/account.hpp"
#include "client/content/progress.hpp"
#include "client/hud/run_lines.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/neighbour_status.hpp"
#include "client/session/session.hpp"
#include "game/race/mode.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"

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
// split when there is one, and is logged. `now` in s of the running time.
void checkpoints(Session& session, double now, const game::race::RunState& run, std::size_t collected_before);

// The records service's word on each campaign track: the file hash it holds
// and whether that build is superseded, by track id.
using TrackVerdicts = std::map<std::string, std::pair<std::string, bool>, std::less<>>;

// What a finish reads of the game beyond the session.
struct FinishFacts {
    std::string_view car;                                                // the car driven
    std::string_view player;                                             // the name driven under
    double now = 0.0;                                                    // s of the running time
    game::race::modes::Mode room = game::race::modes::Mode::TimeAttack;  // the room's mode as last heard
    const client::menu::neighbours::VoteData& votes;
    const TrackVerdicts& verdicts;
    const std::vector<CampaignMap>& campaign;  // the campaign's tracks in order
};

// What a finish asks of the game.
struct FinishTold {
    // The finish menu to offer now; none when the finish brings none.
    std::optional<client::menu::finish_menu::FinishMenu> menu;
    // The run became the target raced next: a record ghost still on its way is not.
    bool target_taken = false;
    // A counted campaign finish: the track's folder and the time.
    std::optional<std::pair<std::string, game::race::RaceTime>> campaign_time;
    client::hud::FinishResult result;  // the award the HUD shows
};

// The run turned finished in this tick: everything a finish brings to the
// session, the campaign's progress and the records service, in order.
FinishTold finish(Session& session, const game::track::Track& track, const FinishFacts& facts,
                  client::content::Progress& progress, client::account::Account& account);

// The medal a time reaches against author, gold, silver and bronze times:
// 4 at most the author time … 1 at most bronze, else 0.
std::uint8_t medal_level(game::race::RaceTime time, const std::array<game::race::RaceTime, 4>& medals);

// The player's like of a track as the finish menu starts from it.
client::menu::finish_menu::RatingState rated_in(const client::menu::neighbours::VoteData& votes,
                                                std::string_view track);

// The tier the finish menu's difficulty row starts at: the player's own vote,
// else the median of at least ten votes, else the campaign's tier.
std::uint32_t starting_tier(const client::menu::neighbours::VoteData& votes, std::string_view track,
                            std::uint32_t campaign_tier);

// The refused-builds table holds this track's name, not superseded, for this
// very file.
bool refused_build(const TrackVerdicts& verdicts, std::string_view track, const game::track::Track& loaded);

}  // namespace client::session::finish_path
