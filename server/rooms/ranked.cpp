#include "server/rooms/ranked.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/ranked.hpp"

namespace server::rooms {

using game::race::modes::RaceTimes;
using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using game::wire::messages::StandingRow;
using Phase = MatchPhase::Kind;

namespace {

constexpr const char* match_overflow = "a ranked match's time overflows 64 bits";
constexpr PlayerId no_player{0xffffffffu};
constexpr std::uint64_t first_race_after_ms = 3000;
constexpr std::uint64_t quiet_start_of_slot_ms = 20000;
constexpr std::uint64_t fitted_to_ms = 600000;
constexpr std::uint64_t stay_after_ms = 15000;

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return common::checked_add(a, b, match_overflow);
}

// The lengths of one race of a match on the slot's track.
struct RaceBlock {
    std::uint64_t grid = game::race::modes::grid_ms;
    std::uint64_t race = 0;
    std::uint64_t results = game::race::modes::results_ms;
    std::uint64_t total() const { return add(add(grid, race), results); }
};

RaceBlock block_of(const SlotInfo& slot) {
    RaceBlock block;
    block.race = game::race::modes::race_ms(slot.author_ms);
    if (!slot.plan.empty()) {
        block.grid = slot.plan.front().go - slot.plan.front().grid;
        block.results = slot.plan.front().end - slot.plan.front().results;
    }
    return block;
}

MatchPhase phase_at(const std::vector<RaceTimes>& schedule, std::uint64_t now_ms) {
    for (std::uint32_t i = 0; i < schedule.size(); ++i) {
        const RaceTimes& t = schedule[i];
        if (now_ms >= t.end) continue;
        if (now_ms < t.grid) return MatchPhase{Phase::Idle, 0};
        if (now_ms < t.go) return MatchPhase{Phase::Grid, i};
        if (now_ms < t.results) return MatchPhase{Phase::Racing, i};
        return MatchPhase{Phase::Results, i};
    }
    return MatchPhase{Phase::Done, 0};
}

// The races that count in a phase.
std::size_t counted(const Match& match) {
    std::size_t n = 0;
    switch (match.phase.kind) {
        case Phase::Idle:
            n = 0;
            break;
        case Phase::Grid:
        case Phase::Racing:
            n = match.phase.race;
            break;
        case Phase::Results:
            n = std::size_t{match.phase.race} + 1;
            break;
        case Phase::Done:
            n = match.races.size();
            break;
    }
    return std::min(n, match.races.size());
}

// The first bytes of a text, at most `bytes`, never splitting a character.
std::string cut_text(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end);
}

// "[("d1", 0), ("d2", 1)]".
std::string ranks_text(const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
    std::vector<std::string> each;
    each.reserve(rows.size());
    for (const auto& [name, rank] : rows) each.push_back(fmt::format("(\"{}\", {})", name, rank));
    return fmt::format("[{}]", fmt::join(each, ", "));
}

// The match's next race, when the current slot has room for it.
void schedule_next(Match& match, const SlotInfo& slot, std::uint64_t now_ms, RankedStep& out) {
    if (match.schedule.size() >= match.planned) return;
    std::uint64_t start = add(match.created_ms, first_race_after_ms);
    if (!match.schedule.empty()) {
        start = match.schedule.back().end;
        if (now_ms < start) return;
    }
    const std::uint64_t slot_start = slot.start_s();
    const std::uint64_t slot_start_ms = common::checked_mul<std::uint64_t>(slot_start, 1000, match_overflow);
    start = std::max({start, now_ms, add(slot_start_ms, quiet_start_of_slot_ms)});
    const RaceBlock block = block_of(slot);
    RaceTimes times;
    times.grid = start;
    times.go = add(start, block.grid);
    times.results = add(times.go, block.race);
    times.end = add(start, block.total());
    if (times.end > add(slot_start_ms, slot_s * 1000)) return;

    if (!match.schedule.empty() && match.slot_start != slot_start) {
        // Another track: only as many races as end about ten minutes after
        // the match began, but at least one.
        const std::uint64_t until = add(match.created_ms, fitted_to_ms);
        const std::uint64_t fit =
            std::max<std::uint64_t>((until > start ? until - start : 0) / block.total(), 1);
        const std::uint64_t remaining = match.planned - match.schedule.size();
        if (fit < remaining) {
            common::log::info("server::rooms",
                              "ranked match {} goes on to a longer track: {} races left, not {}", match.id,
                              fit, remaining);
            match.planned = match.schedule.size() + fit;
        }
    }
    match.slot_start = slot_start;
    match.schedule.push_back(times);
    out.refresh.push_back(RoomKind::Match(match.id));
}

void follow_phase(Match& match, std::uint64_t now_ms, RankedStep& out) {
    const MatchPhase next = phase_at(match.schedule, now_ms);
    if (next.same_as(match.phase)) return;
    match.phase = next;
    out.refresh.push_back(RoomKind::Match(match.id));
    if (next.kind != Phase::Grid) return;
    if (match.races.size() <= next.race) match.races.resize(std::size_t{next.race} + 1);
    Race race;
    race.times = match.schedule[next.race];
    for (const std::string& name : match.drivers) race.entrants.emplace(name, std::nullopt);
    match.races[next.race] = std::move(race);
}

void end_if_done(Match& match, std::uint64_t now_ms, RankedStep& out) {
    if (match.over || match.schedule.empty() || match.schedule.size() < match.planned) return;
    if (now_ms < match.schedule.back().end) return;
    match.over = true;
    match.ended_ms = now_ms;
    // Races whose grid passed unseen never began: they do not count.
    if (match.races.size() <= match.schedule.size()) match.schedule.resize(match.races.size());
    const std::vector<std::uint32_t> ranks = match.ranks();
    std::vector<std::pair<std::string, std::uint32_t>> rows;
    rows.reserve(match.drivers.size());
    for (std::size_t k = 0; k < match.drivers.size(); ++k) rows.emplace_back(match.drivers[k], ranks[k]);
    common::log::info("server::rooms", "ranked match {} is over after {} races: {}", match.id,
                      match.races.size(), ranks_text(rows));
    out.calls.emplace_back().call.emplace<RankedCall::Result>(match.match_key, std::move(rows));
    out.refresh.push_back(RoomKind::Match(match.id));
}

// The moment an ended match's room closes: 15 s after its last race's
// results, or after the step that ended it when no race ever began.
bool due_for_removal(const Match& match, std::uint64_t now_ms) {
    if (!match.over) return false;
    const std::uint64_t from =
        match.schedule.empty() ? match.ended_ms.value_or(0) : match.schedule.back().end;
    return now_ms >= add(from, stay_after_ms);
}

}  // namespace

bool MatchPhase::same_as(const MatchPhase& other) const {
    if (kind != other.kind) return false;
    return kind == Phase::Idle || kind == Phase::Done || race == other.race;
}

std::uint32_t match_points(std::uint32_t place) {
    switch (place) {
        case 1:
            return 4;
        case 2:
            return 2;
        case 3:
            return 1;
        default:
            return 0;
    }
}

Match::Score Match::places_and_points() const {
    Score score;
    score.places.resize(drivers.size());
    score.points.assign(drivers.size(), 0);
    const auto last = static_cast<std::uint32_t>(drivers.size());
    const std::size_t n = counted(*this);
    for (std::size_t r = 0; r < n; ++r) {
        const std::vector<Place> places = races[r].places();
        for (std::size_t k = 0; k < drivers.size(); ++k) {
            const auto found = std::find_if(places.begin(), places.end(),
                                            [&](const Place& p) { return p.name == drivers[k]; });
            const std::uint32_t place = found == places.end() ? last : found->place;
            score.places[k].push_back(place);
            score.points[k] =
                common::checked_add(score.points[k], match_points(place), "a match's points overflow");
        }
    }
    return score;
}

std::vector<std::uint32_t> Match::ranks() const {
    const Score score = places_and_points();
    const std::vector<std::size_t> ranks = game::race::ranked::ranks(score.points, score.places);
    return std::vector<std::uint32_t>(ranks.begin(), ranks.end());
}

void Match::take_ratings(std::span<const RatingChange> changes) {
    ratings.clear();
    for (const RatingChange& change : changes) {
        const bool driver = std::find(drivers.begin(), drivers.end(), change.name) != drivers.end();
        const bool listed = std::any_of(ratings.begin(), ratings.end(),
                                        [&](const RatingRow& row) { return row.name == change.name; });
        if (!driver || listed) continue;
        ratings.push_back(RatingRow{change.name, change.before.display, change.after.display,
                                    cut_text(change.after.division, division_text_bytes)});
    }
}

RankedStep Ranked::step(const SlotInfo& slot, std::uint64_t now_ms, bool official,
                        const std::set<std::string, std::less<>>& present) {
    RankedStep out;

    std::erase_if(queue, [&](const auto& entry) { return !present.contains(entry.first); });

    std::vector<std::string> unrated;
    for (auto& [name, entry] : queue) {
        if (!entry.rating && !entry.asked) unrated.push_back(name);
        if (!official && !entry.rating) entry.rating = Rating{default_mu, default_sigma};
        entry.asked = true;
    }
    if (official && !unrated.empty())
        out.calls.emplace_back().call.emplace<RankedCall::Ratings>(std::move(unrated));

    const std::uint64_t second = now_ms / 1000;
    if (second != last_second) {
        last_second = second;
        std::vector<game::race::ranked::Waiting> waiting;
        for (const auto& [name, entry] : queue) {
            if (!entry.rating) continue;
            const std::uint64_t waited = (now_ms > entry.since_ms ? now_ms - entry.since_ms : 0) / 1000;
            waiting.push_back({name, entry.rating->mu, entry.rating->sigma, waited});
        }
        const auto plan_size = static_cast<std::uint64_t>(slot.plan.size());
        for (const auto& group : game::race::ranked::group(waiting)) {
            if (last_match == 0xffffffffu) common::panic("ranked match numbers ran out");
            const std::uint32_t n = ++last_match;
            Match match;
            match.match_key = fmt::format("m{}-{}", now_ms, n);
            for (std::size_t index : group) {
                const std::string& name = waiting[index].name;
                match.drivers.push_back(name);
                queue.erase(name);
                out.moves.emplace_back(name, RoomKind::Match(n));
            }
            out.calls.emplace_back().call.emplace<RankedCall::Start>(match.match_key, match.drivers);
            match.planned = plan_size == 0 ? 1 : plan_size;
            match.created_ms = now_ms;
            match.slot_start = slot.start_s();
            match.id = n;
            common::log::info("server::rooms", "ranked match {} ({}) of {} races: {}", n, match.match_key,
                              match.planned, fmt::join(match.drivers, ", "));
            matches.emplace(n, std::move(match));
            out.refresh.push_back(RoomKind::Match(n));
            out.refresh.push_back(RoomKind::RankedQueue);
        }
    }

    std::vector<std::uint32_t> ended;
    for (auto& [n, match] : matches) {
        schedule_next(match, slot, now_ms, out);
        follow_phase(match, now_ms, out);
        end_if_done(match, now_ms, out);
        if (due_for_removal(match, now_ms)) ended.push_back(n);
    }
    for (const std::uint32_t n : ended) {
        const auto match = matches.find(n);
        if (match == matches.end()) common::panic("listed");
        for (std::string& name : match->second.drivers)
            out.moves.emplace_back(std::move(name), RoomKind::RankedQueue);
        matches.erase(match);
        out.refresh.push_back(RoomKind::RankedQueue);
    }
    return out;
}

std::vector<StandingRow> Ranked::match_rows(std::uint32_t number, std::span<const Member> members) const {
    const auto found = matches.find(number);
    if (found == matches.end()) return {};
    const Match& match = found->second;
    const Match::Score score = match.places_and_points();
    const std::vector<std::uint32_t> ranks = match.ranks();
    if (score.points.size() != match.drivers.size() || ranks.size() != match.drivers.size())
        common::panic("a match scores every driver");

    std::unordered_map<std::string_view, const Member*> member_of;
    member_of.reserve(members.size());
    for (const Member& m : members) member_of.insert_or_assign(m.name, &m);

    const Race* current = nullptr;
    const bool in_race = match.phase.kind == Phase::Grid || match.phase.kind == Phase::Racing ||
                         match.phase.kind == Phase::Results;
    if (in_race) {
        if (match.phase.race < match.races.size()) current = &match.races[match.phase.race];
    } else if (!match.races.empty()) {
        current = &match.races.back();
    }
    const bool results_shown = match.phase.kind == Phase::Results || match.phase.kind == Phase::Done;

    std::vector<std::pair<StandingRow, std::uint32_t>> rows;
    rows.reserve(match.drivers.size());
    for (std::size_t k = 0; k < match.drivers.size(); ++k) {
        const std::string& name = match.drivers[k];
        const auto who = member_of.find(name);
        const Member* m = who == member_of.end() ? nullptr : who->second;
        StandingRow row;
        row.name = name;
        row.player = m != nullptr ? m->player : no_player;
        if (m != nullptr) {
            row.flag = m->flag;
            row.ping_ms = m->ping;
        }
        using Status = DriverStatus::Kind;
        Status status = Status::Driving;
        if (m == nullptr)
            status = Status::Away;
        else if (m->loading)
            status = Status::Loading;
        else if (current == nullptr)
            status = Status::Driving;
        else if (current->results.contains(name))
            status = Status::Finished;
        else if (m->live)
            status = Status::Driving;
        else if (results_shown)
            status = Status::DidNotFinish;
        row.status = DriverStatus{status, 0};
        for (const Race& race : match.races) {
            const auto time = race.results.find(name);
            if (time != race.results.end() && (!row.time || time->second < *row.time))
                row.time = time->second;
        }
        row.points = score.points[k];
        if (!score.places[k].empty()) row.gained = match_points(score.places[k].back());
        rows.emplace_back(std::move(row), ranks[k]);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second < b.second;
        return a.first.name < b.first.name;
    });
    std::vector<StandingRow> out;
    out.reserve(rows.size());
    for (auto& [row, rank] : rows) out.push_back(std::move(row));
    return out;
}

}  // namespace server::rooms
