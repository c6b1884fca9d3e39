#pragma once
// A rounds room: through its rotation slot it follows the slot plan race by
// race, enters the drivers present at each grid, takes their finishes and
// adds up their points. A teams room is the same record with teams switched
// on: every driver is Red or Blue, the sides collect the points their drivers
// win while driving for them, and the room keeps the sides within one driver
// of each other.
//
// Leaving the room removes nothing: a returning driver finds their times,
// races and team again.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/wire/messages/standings.hpp"
#include "server/rooms/best_times.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/race.hpp"
#include "server/rooms/slot_info.hpp"

namespace server::rooms {

// Where a rounds room stands in its slot plan; numbered as the room phases
// the clients are sent.
struct RoundsStage {
    enum class Kind : std::uint8_t { FreeDrive = 0, Loading = 1, Grid = 2, Race = 3, Results = 4 };
    Kind kind = Kind::Loading;
    std::uint32_t race = 0;  // the race of Grid, Race and Results; 0 otherwise

    bool operator==(const RoundsStage&) const = default;
};

// On the grid, in the race or in the results of one race.
bool in_a_race(RoundsStage stage);

// Where the slot plan stands at `now_ms` for a slot starting at `start_ms`:
// a race's grid, race or results, else free driving.
RoundsStage stage_at(const SlotInfo& slot, std::uint64_t start_ms, std::uint64_t now_ms);

inline constexpr std::uint8_t red = 0;
inline constexpr std::uint8_t blue = 1;

// "Red" or "Blue"; any other index is a broken invariant.
const char* team_name(std::uint8_t team);

// The room's members, asked for when a step needs them.
using MembersOf = std::function<std::vector<Member>()>;

// A rounds room's standings: its rows in display order, and in a teams room
// one line per side, the leading side first.
struct RoundsRows {
    std::vector<game::wire::messages::StandingRow> rows;
    std::vector<game::wire::messages::TeamScore> teams;
};

struct Rounds {
    std::vector<Race> races;          // the slot's races, by their number in the plan
    std::vector<std::string> joined;  // teams rooms: names in the order first given a team
    RoundsStage stage;
    BestTimes best;                // each driver's best time of the slot
    TimeLists runs;                // every accepted time of each driver in the slot
    std::uint64_t slot_start = 0;  // s: the start of the slot being followed; 0 in a new room
    std::map<std::string, std::uint8_t, std::less<>> team_of;  // teams rooms: every driver ever seated
    bool with_teams = false;

    // An empty room that has not stepped yet.
    static Rounds make(bool with_teams);

    // Seats a driver: in a teams room a newcomer goes to the side with fewer
    // of the other members (Red on a tie); while a grid is open the driver
    // enters its race. `members` includes the driver.
    void join(const std::string& name, std::span<const Member> members);
    // Changes the driver's side from the next race on; false without teams.
    bool switch_team(const std::string& name);
    // Follows the slot plan to `now_ms`: a new slot starts afresh (teams
    // stay), a grid opens its race, results even out the sides.
    Said step(const SlotInfo& slot, std::uint64_t now_ms, const MembersOf& members);
    // Enters a judged finish; true when the standings changed.
    bool finish(const FinishedRun& run);
    // Withdraws a refused time from every race and from the driver's times.
    bool retract(std::string_view name, game::race::RaceTime time);
    // The room still knows the driver: a best time or an entry in a race.
    bool holds(std::string_view name) const;
    // The standings of the races counted so far, for the room's members.
    RoundsRows rows(std::span<const Member> members) const;
};

}  // namespace server::rooms
