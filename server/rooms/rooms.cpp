#include "server/rooms/rooms.hpp"

#include <algorithm>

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

constexpr const char* room_overflow = "a room's time overflows 64 bits";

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
    return fmt::format("Qualifying for the {} cup counts here too", time_of_day(cup.start_s));
}

// "Match over. Ratings: d1 1520 (+20) Gold, d2 1480 (-20) Silver".
std::string ratings_note(const std::vector<RatingRow>& ratings) {
    std::string text = "Match over. Ratings: ";
    for (std::size_t k = 0; k < ratings.size(); ++k) {
        const RatingRow& row = ratings[k];
        if (k > 0) text += ", ";
        // The records service's numbers may lie far apart: the change is
        // worked out without overflowing.
        const bool gained = row.after >= row.before;
        const std::uint64_t change =
            gained ? static_cast<std::uint64_t>(row.after) - static_cast<std::uint64_t>(row.before)
                   : static_cast<std::uint64_t>(row.before) - static_cast<std::uint64_t>(row.after);
        text += fmt::format("{} {} ({}{}) {}", row.name, row.after, gained ? '+' : '-', change, row.division);
    }
    return text;
}

// A match room's phase from its schedule.
void follow_schedule(RoomState& out, const Match& match, std::uint64_t now_ms) {
    const auto& schedule = match.schedule;
    for (std::uint32_t i = 0; i < schedule.size(); ++i) {
        const auto& t = schedule[i];
        if (now_ms < t.grid) {
            out.phase = RoomPhase::Loading;
            out.race = static_cast<std::uint32_t>(schedule.size() - 1);
            out.phase_left_ms = left(schedule.back().grid, now_ms);
            return;
        }
        if (now_ms < t.go) {
            out.phase = RoomPhase::Grid;
            out.race = i;
            out.phase_left_ms = left(t.go, now_ms);
            out.start_left_ms = out.phase_left_ms;
            return;
        }
        if (now_ms < t.results) {
            out.phase = RoomPhase::Race;
            out.race = i;
            out.phase_left_ms = left(t.results, now_ms);
            return;
        }
        if (now_ms < t.end) {
            out.phase = RoomPhase::Results;
            out.race = i;
            out.phase_left_ms = left(t.end, now_ms);
            return;
        }
    }
    if (match.over) {
        // The drivers stay 15 s to see the end, then go back to the queue.
        out.phase = RoomPhase::Results;
        out.race = schedule.empty() ? 0 : static_cast<std::uint32_t>(schedule.size() - 1);
        const std::uint64_t from = schedule.empty() ? now_ms : schedule.back().end;
        out.phase_left_ms = left(common::checked_add<std::uint64_t>(from, 15000, room_overflow), now_ms);
    } else {
        out.phase = RoomPhase::WaterBreak;
        out.race = static_cast<std::uint32_t>(schedule.size());
        out.phase_left_ms = out.slot_left_ms;
    }
}

// The phase of a room that follows the slot plan: the race on the grid, in
// progress or showing results, else the warm-up (also past the last race).
void follow_plan(RoomState& out, const SlotInfo& slot, std::uint64_t start_ms, std::uint64_t end_ms,
                 std::uint64_t now_ms) {
    out.races = static_cast<std::uint32_t>(slot.plan.size());
    const std::uint64_t elapsed = now_ms > start_ms ? now_ms - start_ms : 0;
    const PlanPosition at = position_in(slot.plan, elapsed);
    const auto from_start = [&](std::uint64_t offset) {
        return left(common::checked_add(start_ms, offset, room_overflow), now_ms);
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
    cups.emplace(0, CupRoom::open(0));
}

std::map<std::uint32_t, Rounds>& Rooms::rounds_of(RoomKind kind) {
    return kind.tag == Tag::Teams ? teams : rounds;
}

const std::map<std::uint32_t, Rounds>& Rooms::rounds_of(RoomKind kind) const {
    return kind.tag == Tag::Teams ? teams : rounds;
}

void Rooms::join(RoomKey key, const std::string& name, std::span<const Member> members,
                 std::uint64_t now_ms) {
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
            cups.try_emplace(key.copy, CupRoom::open(now_ms));
            return;
        case Tag::RankedQueue:
            // One queue for every copy; a driver already queued keeps their
            // place.
            ranked.queue.try_emplace(name, Queued{std::nullopt, now_ms, false});
            return;
    }
}

RoomState Rooms::state(RoomKey key, std::uint64_t now_ms) const {
    RoomState out;
    out.mode = mode_byte(key.kind);
    if (!slot) return out;

    const std::uint64_t start_ms = common::checked_mul<std::uint64_t>(slot->start_s(), 1000, room_overflow);
    const std::uint64_t end_ms = common::checked_add<std::uint64_t>(start_ms, slot_s * 1000, room_overflow);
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
        case Tag::Match: {
            const auto found = ranked.matches.find(key.kind.match);
            if (found == ranked.matches.end()) {
                out.phase = RoomPhase::Queue;
                out.phase_left_ms = out.slot_left_ms;
                return out;
            }
            const Match& match = found->second;
            follow_schedule(out, match, now_ms);
            out.races = static_cast<std::uint32_t>(match.planned);
            if (!match.ratings.empty())
                out.note = ratings_note(match.ratings);
            else if (match.over)
                out.note = "Match over, the ratings are being worked out";
            else
                out.note =
                    fmt::format("Ranked match of {}, {} races: points 4, 2, 1 and 0 a race, most points wins",
                                match.drivers.size(), match.schedule.size());
            return out;
        }
        case Tag::Cup: {
            const auto room = cups.find(key.copy);
            if (room == cups.end()) closed(key);
            out.note = room->second.note(now_ms);
            if (Cup::at(now_ms / 1000).state == Cup::Running) {
                follow_plan(out, *slot, start_ms, end_ms, now_ms);
                if (const auto& k = room->second.knockout) {
                    out.race = k->races.empty() ? 0 : static_cast<std::uint32_t>(k->races.size() - 1);
                    out.races = k->rounds();
                }
            } else {
                out.phase = RoomPhase::FreeDrive;
                out.phase_left_ms = out.slot_left_ms;
            }
            return out;
        }
        case Tag::RankedQueue:
            out.phase = RoomPhase::Queue;
            out.phase_left_ms = out.slot_left_ms;
            out.note =
                fmt::format("Looking for drivers near your rating: {} others waiting, {} matches racing",
                            ranked.queue.empty() ? 0 : ranked.queue.size() - 1, ranked.matches.size());
            return out;
    }
    return out;
}

bool Rooms::watching(RoomKey key, std::string_view name, std::uint64_t now_ms) const {
    switch (key.kind.tag) {
        case Tag::TimeAttack:
        case Tag::RankedQueue:
        case Tag::Match:
            return false;
        case Tag::Cup: {
            if (!slot || Cup::at(now_ms / 1000).state != Cup::Running) return false;
            const auto room = cups.find(key.copy);
            if (room == cups.end() || !room->second.knockout) return false;
            // Out of the knockout, or never in it.
            const Knockout& k = *room->second.knockout;
            return k.knocked_out.contains(name) || !k.seed_of(name);
        }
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

Standings Rooms::standings(RoomKey key, std::span<const Member> members, std::uint64_t now_ms) const {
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
            out.rows = ranked.match_rows(key.kind.match, members);
            break;
        case Tag::Cup: {
            // Without a rotation a cup room shows the shared board.
            if (!slot) {
                out.rows = time_attack.rows(members);
                break;
            }
            const auto room = cups.find(key.copy);
            if (room == cups.end()) closed(key);
            out.rows = room->second.rows(members, now_ms, qualifying);
            break;
        }
    }
    return out;
}

std::vector<RoomKey> Rooms::finish(RoomKey key, std::uint64_t now_ms, const FinishedRun& run) {
    const Cup cup = Cup::at(now_ms / 1000);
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
            return changed;
        }
        case Tag::Cup: {
            // Without a rotation a cup room's finishes go to the shared board.
            if (!slot) {
                if (time_attack.finish(run)) changed.push_back(key);
                return changed;
            }
            const auto room = cups.find(key.copy);
            if (room == cups.end()) break;
            CupRoom& r = room->second;
            // The board and the round under way both take the run.
            const bool board = r.time_attack.finish(run);
            bool raced = false;
            if (cup.state == Cup::Running && r.knockout && !r.knockout->races.empty())
                raced = r.knockout->races.back().take(run);
            if (board || raced) changed.push_back(key);
            break;
        }
        case Tag::RankedQueue:
            return changed;
        case Tag::Match: {
            const auto found = ranked.matches.find(key.kind.match);
            if (found == ranked.matches.end()) return changed;
            Match& match = found->second;
            const auto phase = match.phase.kind;
            if (phase != MatchPhase::Kind::Racing && phase != MatchPhase::Kind::Results) return changed;
            if (match.phase.race >= match.races.size()) return changed;
            if (match.races[match.phase.race].take(run)) changed.push_back(key);
            return changed;
        }
    }

    // In the 3000 s before a cup every time-attack and cup-room finish also
    // counts on the qualifying track of its slot.
    if (cup.state != Cup::Qualifying || !slot) return changed;
    const std::uint64_t track = circuit_track_number(slot->slot);
    qualifying.runs.try_emplace(run.name).first->second[track].push_back(run.time);
    auto& best = qualifying.best.try_emplace(run.name).first->second[track];
    if (best && run.time >= *best) return changed;
    best = run.time;
    for (const RoomKey cup_key : cup_rooms()) changed.push_back(cup_key);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

std::vector<RoomKey> Rooms::cup_rooms() const {
    std::vector<RoomKey> keys;
    keys.reserve(cups.size());
    for (const auto& [copy, room] : cups) keys.push_back(RoomKey{RoomKind::Cup, copy});
    return keys;
}

std::vector<std::pair<RoomKey, Said>> Rooms::step(
    std::uint64_t now_ms, std::span<const RoomKey> occupied,
    const std::function<std::vector<Member>(RoomKey)>& members_of) {
    std::vector<std::pair<RoomKey, Said>> said;
    if (!slot) return said;
    const SlotInfo current = *slot;
    const auto seated = [&](RoomKey key) {
        return std::binary_search(occupied.begin(), occupied.end(), key);
    };

    // Rooms nobody sits in go; copy 0 of each kind stays.
    const auto close_empty = [&](auto& kind, RoomKind of) {
        std::erase_if(kind, [&](const auto& entry) {
            return entry.first != 0 && !seated(RoomKey{of, entry.first});
        });
    };
    close_empty(rounds, RoomKind::Rounds);
    close_empty(teams, RoomKind::Teams);
    close_empty(cups, RoomKind::Cup);

    const std::uint64_t slot_start = current.start_s();
    if (time_attack.slot_start != slot_start) {
        time_attack = TimeAttack{};
        time_attack.slot_start = slot_start;
        for (const RoomKey key : occupied)
            if (key.kind == RoomKind::TimeAttack) said.emplace_back(key, Said{{}, true, true});
    }

    const auto members_callback = [&](RoomKey key) -> MembersOf {
        return [&, key] { return members_of(key); };
    };
    for (auto& [copy, room] : rounds) {
        const RoomKey key{RoomKind::Rounds, copy};
        said.emplace_back(key, room.step(current, now_ms, members_callback(key)));
    }
    for (auto& [copy, room] : teams) {
        const RoomKey key{RoomKind::Teams, copy};
        said.emplace_back(key, room.step(current, now_ms, members_callback(key)));
    }

    // The first step of a cup's qualifying window starts its qualifying afresh.
    const Cup cup = Cup::at(now_ms / 1000);
    const bool new_qualifying = cup.state == Cup::Qualifying && cup.start_s != qualifying.cup_start;
    if (new_qualifying) qualifying = Qualifying{cup.start_s, {}, {}};
    for (auto& [copy, room] : cups) {
        const RoomKey key{RoomKind::Cup, copy};
        Said cup_said = room.step(current, now_ms, members_callback(key), qualifying.best);
        if (new_qualifying) cup_said.state_changed = cup_said.standings_changed = true;
        said.emplace_back(key, std::move(cup_said));
    }

    std::erase_if(said, [](const auto& entry) {
        const Said& s = entry.second;
        return s.lines.empty() && !s.state_changed && !s.standings_changed;
    });
    return said;
}

RankedStep Rooms::step_ranked(std::uint64_t now_ms, bool official,
                              const std::set<std::string, std::less<>>& present) {
    if (!slot) return {};
    const SlotInfo current = *slot;
    return ranked.step(current, now_ms, official, present);
}

std::optional<RoomKey> Rooms::take_answer(const RankedAnswer& answer) {
    if (const auto* ratings = std::get_if<RankedAnswer::Ratings>(&answer.answer)) {
        // Drivers who left the queue meanwhile are not rated.
        for (const RatedDriver& driver : ratings->drivers)
            if (const auto queued = ranked.queue.find(driver.name); queued != ranked.queue.end())
                queued->second.rating = Rating{driver.mu, driver.sigma};
        return std::nullopt;
    }
    const auto& result = std::get<RankedAnswer::Result>(answer.answer);
    for (auto& [n, match] : ranked.matches) {
        if (match.match_key != result.match_key) continue;
        match.take_ratings(result.changes);
        return RoomKey{RoomKind::Match(n), 0};
    }
    // The match is gone: its answer is dropped.
    return std::nullopt;
}

std::optional<std::uint32_t> Rooms::match_holding(std::string_view name) const {
    for (const auto& [n, match] : ranked.matches)
        if (std::find(match.drivers.begin(), match.drivers.end(), name) != match.drivers.end()) return n;
    return std::nullopt;
}

std::optional<std::uint32_t> Rooms::cup_holding(std::string_view name) const {
    for (const auto& [copy, room] : cups)
        if (room.knockout && room.knockout->seed_of(name)) return copy;
    return std::nullopt;
}

}  // namespace server::rooms
