#pragma once
// The line a scenario's scripted driver follows: the `racing_line.json`
// beside the track's map, read onto the road, or learned by driving every
// route at every skill of the pilot's pool and keeping the best drive. Made
// on a thread of its own while a scenario runs; normal play never calls it.

#include <filesystem>
#include <optional>
#include <span>

#include "game/pilot/drive.hpp"
#include "game/pilot/line.hpp"
#include "game/race/race_time.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::scenario {

// A line and the skill of the drive that made it (none for a line as read).
struct Plan {
    game::pilot::Line line;
    std::optional<game::pilot::Skill> skill;
};

struct RacingLine {
    Plan main;                          // the fastest drive found
    std::optional<Plan> campaign_plan;  // a drive at least 5 % slower, for the campaign drivers

    // None without a folder, without a readable racing_line.json beside the
    // map, or when the file is refused (logged with its reason).
    static std::optional<RacingLine> load(const std::filesystem::path& map_path,
                                          const game::track::Track& track,
                                          const game::sim::car::CarParams& params, bool learn);
};

// The plans of a learned map: the kept drive's, and for the campaign the
// drive `slower_drive` picks of the others, on its route's line read again
// and laid for its skill; no campaign plan when the kept drive has no time or
// nothing is slow enough.
RacingLine plans_of(const game::pilot::Learned& learned, std::span<const game::pilot::RouteGuide> guides,
                    const game::track::Track& track, const game::sim::car::CarParams& params);

// The first drive, after a stable sort by finish time (drives without a time
// first), whose time is at or above kept + 5 % of it; none when there is none.
std::optional<std::size_t> slower_drive(game::race::RaceTime kept,
                                        std::span<const game::pilot::Pooled> others);

// "Some(Skill { .. }) in 0:31.5000", "None in no time": a pooled drive as the
// learning line writes it.
std::string drive_summary(const std::optional<game::pilot::Skill>& skill,
                          const std::optional<game::race::RaceTime>& finish);

}  // namespace client::scenario
