#pragma once
// The room registry of one room server: the current rotation slot and the
// records of every room. A room is addressed by its key; the session keeps
// who sits where (the member lists) and hands a room's members to the
// operations that need them. Everything here runs on the server's loop
// thread and is plain data: the same records, members and time always give
// the same answers.
//
// Time-attack copies and ranked-queue copies have no record of their own:
// all of them share the one time-attack board, and the ranked-queue copies
// share one queue.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "server/rooms/cup_room.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/qualifying.hpp"
#include "server/rooms/race.hpp"
#include "server/rooms/ranked.hpp"
#include "server/rooms/ranked_calls.hpp"
#include "server/rooms/room_key.hpp"
#include "server/rooms/rounds.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/rooms/time_attack.hpp"

namespace server::rooms {

struct Rooms {
    // The rotation's current slot; none until the server sets the first, and
    // none at all on a server that serves one track of its own.
    std::optional<SlotInfo> slot;
    // The board every time-attack and ranked-queue room shows; slot start 0
    // until the first slot.
    TimeAttack time_attack;
    // Rounds rooms without teams and with teams, by copy. Copy 0 of each
    // always exists; the others come with their first driver.
    std::map<std::uint32_t, Rounds> rounds;
    std::map<std::uint32_t, Rounds> teams;
    // Cup rooms by copy; copy 0 always exists.
    std::map<std::uint32_t, CupRoom> cups;
    // The qualifying of the next cup, shared by every cup room.
    Qualifying qualifying;
    // The ranked queue and the running matches.
    Ranked ranked;

    // No slot, an empty board, and copy 0 of the rounds, teams and cup rooms.
    Rooms();

    // The driver `name` has just been seated in `key`; `members` lists the
    // room's members including the driver.
    void join(RoomKey key, const std::string& name, std::span<const Member> members, std::uint64_t now_ms);

    // Where the room stands, as its members are told. Times count from now.
    game::wire::messages::RoomState state(RoomKey key, std::uint64_t now_ms) const;

    // True when the driver, seated in `key`, only watches the room now: their
    // finish counts nowhere.
    bool watching(RoomKey key, std::string_view name, std::uint64_t now_ms) const;

    // The room's standings for its members (sorted by player number), rows in
    // display order. Reads only.
    game::wire::messages::Standings standings(RoomKey key, std::span<const Member> members,
                                              std::uint64_t now_ms) const;

    // Enters a judged finish of a driver seated in `key` into the records it
    // counts for; answers the keys of the rooms whose standings it changed,
    // ascending, each once.
    std::vector<RoomKey> finish(RoomKey key, std::uint64_t now_ms, const FinishedRun& run);

    // The keys of every cup room, ascending.
    std::vector<RoomKey> cup_rooms() const;

    // Steps every room's records to `now_ms` while a slot is set: rooms
    // nobody sits in go (copy 0 of each kind stays), a new slot empties the
    // time-attack board, rounds and cup rooms follow their plans, a cup's
    // qualifying window empties the qualifying. Answers what each room has to
    // tell its members, in room order, leaving out rooms with nothing to say.
    // `occupied` lists the keys with members, ascending.
    std::vector<std::pair<RoomKey, Said>> step(std::uint64_t now_ms, std::span<const RoomKey> occupied,
                                               const std::function<std::vector<Member>(RoomKey)>& members_of);

    // The ranked step while a slot is set; nothing without one. `present`
    // names the drivers seated in ranked queue rooms.
    RankedStep step_ranked(std::uint64_t now_ms, bool official,
                           const std::set<std::string, std::less<>>& present);

    // Takes in the records service's answer to a ranked call: ratings of
    // drivers still queued, or the rating changes of a running match. Answers
    // the match's room when its ratings changed.
    std::optional<RoomKey> take_answer(const RankedAnswer& answer);

    // Where a connecting driver of this name belongs: the lowest running
    // match among whose drivers they are, or the lowest cup copy whose
    // knockout seeded them.
    std::optional<std::uint32_t> match_holding(std::string_view name) const;
    std::optional<std::uint32_t> cup_holding(std::string_view name) const;

    // The rounds rooms of a Rounds or Teams kind.
    std::map<std::uint32_t, Rounds>& rounds_of(RoomKind kind);
    const std::map<std::uint32_t, Rounds>& rounds_of(RoomKind kind) const;
};

}  // namespace server::rooms
