#pragma once
// The time-attack board: every accepted time of the slot's track and each
// driver's best. All time-attack rooms of a server share one board, so their
// drivers race one table; a cup room keeps a board of its own. The board
// belongs to one rotation slot and is replaced with the next.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/wire/messages/standings.hpp"
#include "server/rooms/best_times.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/race.hpp"

namespace server::rooms {

struct TimeAttack {
    TimeLists runs;                // every accepted time of each driver, in arrival order
    BestTimes best;                // the smallest of each driver's times
    std::uint64_t slot_start = 0;  // s: day × 86400 + slot × 600 of the slot the board belongs to

    // Keeps the run's time; true when it is the driver's first or a better best.
    bool finish(const FinishedRun& run);
    // Withdraws one time equal to `time`; true when the driver had it.
    bool retract(std::string_view name, game::race::RaceTime time);
    // One row per member, best times first, fastest first, then by name.
    // Drivers who left keep their times but get no row.
    std::vector<game::wire::messages::StandingRow> rows(std::span<const Member> members) const;
};

// Rows with times before rows without, the faster first, then by name.
bool faster_then_by_name(const game::wire::messages::StandingRow& a,
                         const game::wire::messages::StandingRow& b);

}  // namespace server::rooms
