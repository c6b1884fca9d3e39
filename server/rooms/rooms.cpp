#include "server/rooms/rooms.hpp"

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/cup.hpp"

namespace server::rooms {

using game::race::Cup;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using game::wire::messages::Standings;
using Tag = RoomKind::Tag;

namespace {

constexpr const char* overflow = "a room's time overflows 64 bits";

[[noreturn]] void closed(RoomKey key) {
    common::panic(fmt::format("{} was asked about while it is closed", key));
}

std::uint64_t left(std::uint64_t until_ms, std::uint64_t now_ms) {
    return until_ms > now_ms ? until_ms - now_ms : 0;
}

std::uint8_t mode_byte(RoomKind kind) {
    return static_cast<std::uint8_t>(mode_of(kind));
}

// "Qualifying for the 03:00 UTC cup counts here too" while a cup is at most
// 3000 s away; empty otherwise.
std::string qualifying_note(std::uint64_t now_ms) {
    const Cup cup = Cup::at(now_ms / 1000);
    if (cup.state != Cup::Qualifying) return {};
    const std::uint64_t of_day = cup.start_s % Cup::seconds_per_day;
    return fmt::format("Qualifying for the {:02}:{:02} UTC cup counts here too", of_day / 3600,
                       of_day % 3600 / 60);
}

// The phase of a room that follows the slot plan: the race on the grid, in
// progress or showing results, else the warm-up (also past the last race).
void follow_plan(RoomState& out, const SlotInfo& slot, std::uint64_t start_ms, std::uint64_t end_ms,
                 std::uint64_t now_ms) {
    out.races = static_cast<std::uint32_t>(slot.plan.size());
    const std::uint64_t elapsed = now_ms > start_ms ? now_ms - start_ms : 0;
    const PlanPosition at = position_in(slot.plan, elapsed);
    const auto from_start = [&](std::uint64_t offset) {
        return left(common::checked_add(start_ms, offset, overflow), now_ms);
    };
    out.race = at.race;
    switch (at.part) {
        case PlanPosition::Part::Grid:
            out.phase = RoomPhase::Grid;
            out.phase_left_ms = from_start(at.times->go);
            out.start_left_ms = out.phase_left_ms;
            return;
        case PlanPosition::Part::Race:
            out.phase = RoomPhase::Race;
            out.phase_left_ms = from_start(at.times->results);
            return;
        case PlanPosition::Part::Results:
            out.phase = RoomPhase::Results;
            out.phase_left_ms = from_start(at.times->end);
            return;
        case PlanPosition::Part::Outside:
            out.phase = RoomPhase::Warmup;
            out.phase_left_ms = slot.plan.empty() ? left(end_ms, now_ms) : from_start(slot.plan.front().grid);
            return;
    }
}

}  // namespace

Rooms::Rooms() {
    rounds.emplace(0, Rounds::make(false));
    teams.emplace(0, Rounds::make(true));
}

std::map<std::uint32_t, Rounds>& Rooms::rounds_of(RoomKind kind) {
    return kind.tag == Tag::Teams ? teams : rounds;
}

const std::map<std::uint32_t, Rounds>& Rooms::rounds_of(RoomKind kind) const {
    return kind.tag == Tag::Teams ? teams : rounds;
}

void Rooms::join(RoomKey key, const std::string& name, std::span<const Member> members, std::uint64_t) {
    switch (key.kind.tag) {
        case Tag::TimeAttack:
        case Tag::Match:
            // These rooms keep no seat record of their own.
            return;
        case Tag::Rounds:
        case Tag::Teams: {
            auto& kind = rounds_of(key.kind);
            auto room = kind.find(key.copy);
            if (room == kind.end())
                room = kind.emplace(key.copy, Rounds::make(key.kind.tag == Tag::Teams)).first;
            room->second.join(name, members);
            return;
        }
        case Tag::Cup:
        case Tag::RankedQueue:
            // Cup rooms and the ranked queue keep no records here yet: a
            // driver seated in them drives freely on the shared board.
            return;
    }
}

RoomState Rooms::state(RoomKey key, std::uint64_t now_ms) const {
    RoomState out;
    out.mode = mode_byte(key.kind);
    if (!slot) return out;

    const std::uint64_t start_ms = common::checked_mul<std::uint64_t>(slot->start_s(), 1000, overflow);
    const std::uint64_t end_ms = common::checked_add<std::uint64_t>(start_ms, slot_s * 1000, overflow);
    out.slot_left_ms = left(end_ms, now_ms);
    out.track = slot->track;
    switch (key.kind.tag) {
        case Tag::TimeAttack:
            out.phase = RoomPhase::FreeDrive;
            out.phase_left_ms = out.slot_left_ms;
            out.note = qualifying_note(now_ms);
            return out;
        case Tag::Rounds:
        case Tag::Teams:
            follow_plan(out, *slot, start_ms, end_ms, now_ms);
            return out;
        case Tag::Match:
            // No match runs yet: the room waits as the queue does.
            out.phase = RoomPhase::Queue;
            out.phase_left_ms = out.slot_left_ms;
            return out;
        case Tag::Cup:
            // No cup room keeps a knockout here yet: the room drives freely
            // until the slot ends, as outside a cup's running time.
            out.phase = RoomPhase::FreeDrive;
            out.phase_left_ms = out.slot_left_ms;
            return out;
        case Tag::RankedQueue:
            // No queue is kept here yet, so nobody is matched: the room waits.
            out.phase = RoomPhase::Queue;
            out.phase_left_ms = out.slot_left_ms;
            return out;
    }
    return out;
}

bool Rooms::watching(RoomKey key, std::string_view name, std::uint64_t) const {
    switch (key.kind.tag) {
        case Tag::TimeAttack:
        case Tag::RankedQueue:
        case Tag::Match:
        case Tag::Cup:
            return false;
        case Tag::Rounds:
        case Tag::Teams: {
            const auto& kind = rounds_of(key.kind);
            const auto room = kind.find(key.copy);
            if (room == kind.end()) return false;
            const Rounds& r = room->second;
            // A driver who was not on the grid of the race under way watches
            // it; so does everybody in a race nobody entered.
            if (!in_a_race(r.stage) || r.stage.race >= r.races.size()) return false;
            return !r.races[r.stage.race].entrants.contains(name);
        }
    }
    return false;
}

Standings Rooms::standings(RoomKey key, std::span<const Member> members, std::uint64_t) const {
    Standings out;
    out.mode = mode_byte(key.kind);
    switch (key.kind.tag) {
        case Tag::TimeAttack:
            out.rows = time_attack.rows(members);
            break;
        case Tag::Rounds:
        case Tag::Teams: {
            const auto& kind = rounds_of(key.kind);
            const auto room = kind.find(key.copy);
            if (room == kind.end()) closed(key);
            RoundsRows rows = room->second.rows(members);
            out.rows = std::move(rows.rows);
            out.teams = std::move(rows.teams);
            break;
        }
        case Tag::RankedQueue:
            out.rows = time_attack.rows(members);
            for (auto& row : out.rows) row.status = DriverStatus{DriverStatus::Kind::Queued, 0};
            break;
        case Tag::Match:
            // No match runs yet, so the match lists nobody.
            break;
        case Tag::Cup:
            // Without a rotation a cup room shows the shared board; no cup
            // room keeps a board of its own here yet, so it does with one too.
            out.rows = time_attack.rows(members);
            break;
    }
    return out;
}

std::vector<RoomKey> Rooms::finish(RoomKey key, std::uint64_t, const FinishedRun& run) {
    std::vector<RoomKey> changed;
    switch (key.kind.tag) {
        case Tag::TimeAttack:
            if (time_attack.finish(run)) changed.push_back(key);
            break;
        case Tag::Rounds:
        case Tag::Teams: {
            // The race under way takes the finish when it started and was
            // claimed in time; a slower finish it takes still changes the
            // standings.
            auto& kind = rounds_of(key.kind);
            const auto room = kind.find(key.copy);
            if (room != kind.end() && room->second.finish(run)) changed.push_back(key);
            break;
        }
        case Tag::Cup:
            // Without a rotation a cup room's finishes go to the shared
            // board. With one they belong to the cup room's own board and the
            // qualifying, which are not kept here yet: they count nowhere.
            if (!slot && time_attack.finish(run)) changed.push_back(key);
            break;
        case Tag::RankedQueue:
        case Tag::Match:
            // The queue counts no finish; no match runs yet.
            break;
    }
    return changed;
}

}  // namespace server::rooms
