#pragma once
// A cup room. Outside its cup it is a free-driving room with a best-times
// board of its own; in the 3000 s before the cup its drivers qualify (the
// qualifying is shared by all cup rooms); when the cup starts the room runs a
// knockout among the drivers sitting in it, one race a round on the slot
// plans' timetable, for the 3000 s of the cup.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "server/rooms/knockout.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/qualifying.hpp"
#include "server/rooms/rounds.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/rooms/time_attack.hpp"

namespace server::rooms {

// A moment of the shared clock as "03:00 UTC": hours and minutes of its day.
std::string time_of_day(std::uint64_t moment_s);

struct CupRoom {
    std::optional<Knockout> knockout;  // the running cup's; kept until the step after the cup
    std::optional<std::string> last_winner;
    RoundsStage stage;            // where the room stands in the slot plan while its cup runs
    TimeAttack time_attack;       // the room's own board of the slot's track
    std::uint64_t cup_start = 0;  // s: the cup whose knockout the room holds
    std::uint64_t opened_ms = 0;  // shared clock: the room was created
    game::wire::messages::RoomPhase phase = game::wire::messages::RoomPhase::FreeDrive;  // as last stepped

    // A room created at `opened_ms`, before any cup.
    static CupRoom open(std::uint64_t opened_ms);

    // Follows the cup to `now_ms`: a new slot empties the board; the cup's
    // start starts the knockout among the room's members; its races are
    // created at their grids and judged after their results; the cup's end
    // keeps its winner.
    Said step(const SlotInfo& slot, std::uint64_t now_ms, const MembersOf& members,
              const QualifyingBest& best);

    // The line the room's members read: the next cup, the qualifying, the
    // knockout's round or its winners.
    std::string note(std::uint64_t now_ms) const;

    // The room's rows while a rotation runs: its board, seeded in the
    // qualifying window; during a knockout the drivers still in, those out
    // and the watchers.
    std::vector<game::wire::messages::StandingRow> rows(std::span<const Member> members, std::uint64_t now_ms,
                                                        const Qualifying& qualifying) const;
};

}  // namespace server::rooms
