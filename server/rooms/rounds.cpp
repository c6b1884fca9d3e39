#include "server/rooms/rounds.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "server/rooms/time_attack.hpp"

namespace server::rooms {

using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::StandingRow;
using game::wire::messages::TeamScore;
using Stage = RoundsStage::Kind;

namespace {

constexpr const char* rounds_overflow = "a rounds room's time overflows 64 bits";

std::uint8_t side(std::uint8_t team) {
    if (team != red && team != blue)
        common::panic(fmt::format("a team is Red (0) or Blue (1), not {}", team));
    return team;
}


// How many of `members` sit on each side; members without a side count for
// neither.
struct Sides {
    std::uint32_t red = 0;
    std::uint32_t blue = 0;
};

Sides count_sides(const Rounds& room, std::span<const Member> members,
                  const std::string* leaving_out = nullptr) {
    Sides sides;
    for (const Member& m : members) {
        if (leaving_out != nullptr && m.name == *leaving_out) continue;
        const auto team = room.team_of.find(m.name);
        if (team == room.team_of.end()) continue;
        (side(team->second) == red ? sides.red : sides.blue) += 1;
    }
    return sides;
}

std::optional<std::uint8_t> team_in(const Rounds& room, std::string_view name) {
    if (!room.with_teams) return std::nullopt;
    const auto team = room.team_of.find(name);
    if (team == room.team_of.end()) return std::nullopt;
    return team->second;
}

void open_race(Rounds& room, const SlotInfo& slot, std::uint64_t start_ms, std::uint32_t i,
               const std::vector<Member>& members) {
    if (i >= slot.plan.size())
        common::panic(fmt::format("race {} of a slot plan of {} races is open", i, slot.plan.size()));
    Race race;
    race.times = slot.plan[i].offset(start_ms);
    for (const Member& m : members) race.entrants.insert_or_assign(m.name, team_in(room, m.name));
    if (room.races.size() <= i) room.races.resize(i + 1);
    room.races[i] = std::move(race);
}

// At the results of a race one driver of a side two or more ahead moves to
// the other side: the one who joined last among those present.
void balance(Rounds& room, const std::vector<Member>& members, Said& said) {
    if (!room.with_teams || members.empty() || room.team_of.empty()) return;
    const Sides sides = count_sides(room, members);
    std::uint8_t larger = 0;
    if (sides.red > sides.blue + 1)
        larger = red;
    else if (sides.blue > sides.red + 1)
        larger = blue;
    else
        return;
    for (auto name = room.joined.rbegin(); name != room.joined.rend(); ++name) {
        auto team = room.team_of.find(*name);
        if (team == room.team_of.end() || team->second != larger) continue;
        const bool present =
            std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.name == *name; });
        if (!present) continue;
        team->second = static_cast<std::uint8_t>(1 - larger);
        const char* side = team_name(team->second);
        common::log::info("server::rooms", "'{}' moves to {} to balance the teams", *name, side);
        said.lines.push_back(fmt::format("{} moves to {} to balance the teams", *name, side));
        return;
    }
}

}  // namespace

const char* team_name(std::uint8_t team) {
    return side(team) == red ? "Red" : "Blue";
}

RoundsStage stage_at(const SlotInfo& slot, std::uint64_t start_ms, std::uint64_t now_ms) {
    const std::uint64_t elapsed = now_ms > start_ms ? now_ms - start_ms : 0;
    const PlanPosition at = position_in(slot.plan, elapsed);
    switch (at.part) {
        case PlanPosition::Part::Grid:
            return RoundsStage{Stage::Grid, at.race};
        case PlanPosition::Part::Race:
            return RoundsStage{Stage::Race, at.race};
        case PlanPosition::Part::Results:
            return RoundsStage{Stage::Results, at.race};
        case PlanPosition::Part::Outside:
            break;
    }
    return RoundsStage{Stage::FreeDrive, 0};
}

bool in_a_race(RoundsStage stage) {
    return stage.kind == Stage::Grid || stage.kind == Stage::Race || stage.kind == Stage::Results;
}

Rounds Rounds::make(bool with_teams) {
    Rounds room;
    room.with_teams = with_teams;
    return room;
}

void Rounds::join(const std::string& name, std::span<const Member> members) {
    if (with_teams && !team_of.contains(name)) {
        const Sides others = count_sides(*this, members, &name);
        team_of.emplace(name, others.blue < others.red ? blue : red);
        joined.push_back(name);
    }
    if (stage.kind == Stage::Grid && stage.race < races.size())
        races[stage.race].entrants.insert_or_assign(name, team_in(*this, name));
}

bool Rounds::switch_team(const std::string& name) {
    if (!with_teams) return false;
    const auto team = team_of.find(name);
    const std::uint8_t now = team == team_of.end() ? red : team->second;
    team_of.insert_or_assign(name, static_cast<std::uint8_t>(1 - now));
    return true;
}

Said Rounds::step(const SlotInfo& slot, std::uint64_t now_ms, const MembersOf& members) {
    Said said;
    const std::uint64_t start = slot.start_s();
    if (start != slot_start) {
        // Teams outlive the slot; races and times belong to its track.
        slot_start = start;
        races.clear();
        best.clear();
        runs.clear();
        said.standings_changed = true;
    }
    const std::uint64_t start_ms = common::checked_mul<std::uint64_t>(start, 1000, rounds_overflow);
    const RoundsStage next = stage_at(slot, start_ms, now_ms);
    if (next == stage) return said;

    stage = next;
    said.state_changed = true;
    said.standings_changed = true;
    if (stage.kind == Stage::Grid)
        open_race(*this, slot, start_ms, stage.race, members());
    else if (stage.kind == Stage::Results)
        balance(*this, members(), said);
    return said;
}

bool Rounds::finish(const FinishedRun& run) {
    bool changed = enter_time(runs, best, run.name, run.time);
    // A finish during the results still counts when its claim came before
    // the race closed; the race checks that.
    if ((stage.kind == Stage::Race || stage.kind == Stage::Results) && stage.race < races.size())
        changed = races[stage.race].take(run) || changed;
    return changed;
}

bool Rounds::retract(std::string_view name, RaceTime time) {
    bool changed = false;
    for (Race& race : races) changed = race.retract(name, time) || changed;
    return withdraw_time(runs, best, name, time) || changed;
}

bool Rounds::holds(std::string_view name) const {
    if (best.contains(name)) return true;
    return std::any_of(races.begin(), races.end(),
                       [&](const Race& race) { return race.entrants.contains(name); });
}

RoundsRows Rounds::rows(std::span<const Member> members) const {
    // The races that count: those before the current one, and the current
    // one itself once its results show.
    std::size_t counted = 0;
    if (stage.kind == Stage::Grid || stage.kind == Stage::Race) counted = stage.race;
    if (stage.kind == Stage::Results) counted = std::size_t{stage.race} + 1;
    counted = std::min(counted, races.size());

    // Points per name of a member; a name finds its place through one hash
    // lookup per race entry. Two members of one name share it.
    std::unordered_map<std::string_view, std::size_t> place_of;
    place_of.reserve(members.size());
    std::vector<std::size_t> place(members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        place[k] = place_of.try_emplace(members[k].name, k).first->second;
    std::vector<std::uint32_t> total(members.size(), 0);
    std::vector<std::optional<std::uint32_t>> latest(members.size());
    std::uint32_t side_points[2] = {0, 0};
    constexpr const char* points_overflow = "a rounds room's points overflow 32 bits";
    for (std::size_t r = 0; r < counted; ++r) {
        const bool last = r + 1 == counted;
        for (const Scored& s : races[r].scored()) {
            if (s.team) {
                // A side keeps the points its drivers won for it, whatever
                // side they are on now.
                std::uint32_t& won = side_points[side(*s.team)];
                won = common::checked_add(won, s.points, points_overflow);
            }
            const auto m = place_of.find(*s.name);
            if (m == place_of.end()) continue;
            total[m->second] = common::checked_add(total[m->second], s.points, points_overflow);
            if (last) latest[m->second] = s.points;
        }
    }

    const Race* current = in_a_race(stage) && stage.race < races.size() ? &races[stage.race] : nullptr;
    RoundsRows out;
    out.rows.reserve(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        const Member& m = members[k];
        StandingRow row;
        row.player = m.player;
        row.name = m.name;
        row.flag = m.flag;
        row.ping_ms = m.ping;
        row.team = team_in(*this, m.name);
        if (const auto held = best.find(m.name); held != best.end()) row.time = held->second;
        row.points = total[place[k]];
        row.gained = latest[place[k]];
        using Kind = DriverStatus::Kind;
        if (m.loading)
            row.status.kind = Kind::Loading;
        else if (current == nullptr)
            row.status.kind = Kind::Driving;
        else if (!current->entrants.contains(m.name))
            row.status.kind = Kind::Watching;
        else if (current->results.contains(m.name))
            row.status.kind = Kind::Finished;
        else if (stage.kind == Stage::Results && !m.live)
            row.status.kind = Kind::DidNotFinish;
        else
            row.status.kind = Kind::Driving;
        out.rows.push_back(std::move(row));
    }
    std::stable_sort(out.rows.begin(), out.rows.end(), [](const StandingRow& a, const StandingRow& b) {
        if (a.points.has_value() != b.points.has_value()) return a.points.has_value();
        if (a.points && *a.points != *b.points) return *a.points > *b.points;
        return faster_then_by_name(a, b);
    });

    if (with_teams) {
        const Sides seated = count_sides(*this, members);
        out.teams = {TeamScore{red, side_points[red], seated.red},
                     TeamScore{blue, side_points[blue], seated.blue}};
        if (side_points[red] < side_points[blue]) std::swap(out.teams[0], out.teams[1]);
    }
    return out;
}

}  // namespace server::rooms
