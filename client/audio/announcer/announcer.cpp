#include "client/audio/announcer/announcer.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "client/audio/voice_table/tables.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "game/race/cup.hpp"

namespace client::audio::announcer {

namespace {

using game::wire::messages::RoomPhase;
using game::wire::messages::StandingRow;
using game::wire::messages::Standings;
using K = Cue::Kind;

constexpr std::uint8_t TIME_ATTACK = 0, ROUNDS = 1, TEAMS = 2, CUP = 3, RANKED = 4;

constexpr std::uint8_t phase_byte(RoomPhase phase) {
    const auto value = static_cast<std::uint32_t>(phase);
    return value >= NO_PHASE ? NO_PHASE : static_cast<std::uint8_t>(value);
}
constexpr std::uint8_t byte(RoomPhase phase) {
    return static_cast<std::uint8_t>(phase);
}

const StandingRow* row_of(const Standings& standings, game::wire::PlayerId me) {
    for (const StandingRow& row : standings.rows)
        if (row.player == me) return &row;
    return nullptr;
}

std::vector<Line> goal(std::uint8_t kind, std::uint8_t phase, Announcer& a) {
    switch (kind) {
        case TIME_ATTACK:
            return {a.pick(Cue::of(K::GoalTimeAttack))};
        case ROUNDS:
            return {a.pick(Cue::of(K::GoalRounds))};
        case TEAMS:
            return {a.pick(Cue::of(K::GoalTeams))};
        case CUP:
            return {a.pick(
                Cue::of(phase == byte(RoomPhase::FreeDrive) ? K::GoalCupQualifying : K::GoalKnockout))};
        default:
            return {};
    }
}

void append(std::vector<Line>& to, const std::vector<Line>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

std::uint64_t shared_clock_ms() {
    return game::race::clock::current().now_ms();
}

}  // namespace

std::string cue_key(Cue cue) {
    static constexpr std::array<std::string_view, 27> KEYS = {
        "personal_best", "goal_time_attack", "goal_rounds", "goal_teams",      "goal_cup_qualifying",
        "goal_knockout", "warm_up",          "through",     "four_left",       "two_left",
        "knocked_out",   "cup_won",          "final_race",  "next_race",       "place",
        "match_won",     "team_won",         "team_lost",   "one_minute_left", "time_up",
        "race_over",     "next_track",       "water_break", "cup_soon",        "you_lead",
        "someone_leads", "you_were_beaten"};
    if (cue.kind == K::Place)
        return fmt::format("place_{}", cue.number >= 1 && cue.number <= 3 ? cue.number : 4);
    return std::string(KEYS.at(static_cast<std::size_t>(cue.kind)));
}

Line Announcer::pick(Cue cue) {
    std::vector<Line>& bag = bags[cue];
    if (bag.empty()) {
        const voice_table::Tables& tables = voice_table::tables();
        const std::string key = cue_key(cue);
        if (cue.kind == K::Place) {
            const auto found = tables.takes.find(key);
            if (found == tables.takes.end())
                common::panic(fmt::format("voice_takes.csv has no take meaning {}", key));
            bag = found->second;
        } else {
            const auto found = tables.moments.find(key);
            if (found == tables.moments.end())
                common::panic(fmt::format(" voice_moments.csv has no moment {}", key));
            bag = found->second.lines;
        }
        for (std::size_t i = bag.size(); i-- > 1;) {
            if (rng == 0) rng = (clock_ms ? clock_ms() : shared_clock_ms()) | 1;
            rng ^= rng << 13;
            rng ^= rng >> 7;
            rng ^= rng << 17;
            std::swap(bag[i], bag[rng % (i + 1)]);
        }
        if (const auto last = last_said.find(cue);
            bag.size() >= 2 && last != last_said.end() && bag.back() == last->second)
            std::swap(bag.front(), bag.back());
    }
    if (bag.empty()) common::panic("a cue has at least one take");
    const Line line = bag.back();
    bag.pop_back();
    last_said[cue] = line;
    return line;
}

std::vector<Line> Announcer::say(const std::vector<Cue>& cues) {
    std::vector<Line> out;
    out.reserve(cues.size());
    for (Cue cue : cues) out.push_back(pick(cue));
    return out;
}

void Announcer::left_room() {
    room_kind = NO_ROOM;
    room_phase = NO_PHASE;
    race_index = race_count = 0;
    last_standings.reset();
    last_status.reset();
    drivers_left.reset();
    results_said.reset();
    finished_in_race.reset();
    board_leader.reset();
    someone_leads_at.reset();
    pending_cue.reset();
    pending_at = 0;
    one_minute_said = false;
    cup_soon_said.reset();
}

std::vector<Line> Announcer::room_state(const game::wire::messages::RoomState& state, game::wire::PlayerId me,
                                        std::uint64_t now_s) {
    const std::uint8_t kind = state.mode;
    const std::uint8_t phase = phase_byte(state.phase);
    const std::uint8_t old_kind = room_kind, old_phase = room_phase;
    room_kind = kind;
    room_phase = phase;
    race_index = state.race;
    race_count = state.races;
    if (old_kind == NO_ROOM || kind != old_kind) return goal(kind, phase, *this);
    if (phase == old_phase) return {};
    switch (phase) {
        case byte(RoomPhase::Loading):
        case byte(RoomPhase::Warmup): {
            if (kind == RANKED && old_phase == byte(RoomPhase::Queue)) return {pick(Cue::of(K::GoalRounds))};
            const game::race::Cup cup = game::race::Cup::at(now_s);
            constexpr std::uint64_t DAY = 86400, SLOT = 600;
            if (kind == CUP && cup.state == game::race::Cup::Running && state.race == 0 &&
                now_s / DAY == cup.start_s / DAY && (now_s % DAY) / SLOT == (cup.start_s % DAY) / SLOT)
                return say({Cue::of(K::GoalKnockout), Cue::of(K::WarmUp)});
            return {};
        }
        case byte(RoomPhase::Results): {
            std::vector<Line> out;
            if (last_standings) out = result(*last_standings, me);
            // Server values: a huge phase time or race number must not wrap
            // into a cue due at once or the wrong race's line.
            const std::uint64_t due =
                common::saturating_add<std::uint64_t>(now_s, state.phase_left_ms / 1000);
            pending_at = due >= 2 ? due - 2 : 0;
            pending_cue.reset();
            if (kind != CUP) {
                const std::uint32_t r = state.race, c = state.races;
                if (common::saturating_add<std::uint32_t>(r, 2) == c && r <= UINT32_MAX - 2)
                    pending_cue = Cue::of(K::FinalRace);
                else if (common::saturating_add<std::uint32_t>(r, 1) < c)
                    pending_cue = Cue::of(K::NextRace);
            }
            return out;
        }
        case byte(RoomPhase::WaterBreak):
            if (state.phase_left_ms >= 30000) return {pick(Cue::of(K::WaterBreak))};
            return {};
        default:
            return {};
    }
}

std::vector<Line> Announcer::standings(const Standings& s, game::wire::PlayerId me, double game_s) {
    last_standings = s;
    const StandingRow* mine = row_of(s, me);
    if (!mine) return {};
    std::vector<Line> out;
    if (s.mode == TIME_ATTACK || (s.mode == CUP && room_phase == byte(RoomPhase::FreeDrive))) {
        out = board(s.rows, mine->name, game_s);
    } else if (s.mode == CUP) {
        const auto left = static_cast<std::size_t>(std::count_if(
            s.rows.begin(), s.rows.end(), [](const StandingRow& r) { return r.status.kind == Status::In; }));
        const std::optional<std::size_t> prev = drivers_left;
        drivers_left = left;
        const std::optional<Status> old = last_status;
        const Status now = mine->status.kind;
        const bool was_in = old == Status::In;
        if ((was_in && now == Status::Winner) ||
            (!was_in && now == Status::Winner && old && *old != Status::Winner))
            out.push_back(pick(Cue::of(K::CupWon)));
        else if (was_in && now == Status::KnockedOut)
            out.push_back(pick(Cue::of(K::KnockedOut)));
        else if (now == Status::In && prev && left < *prev)
            out.push_back(pick(Cue::of(left == 2 ? K::TwoLeft : left == 4 ? K::FourLeft : K::Through)));
    }
    if (room_phase == byte(RoomPhase::Results)) append(out, result(s, me));
    last_status = mine->status.kind;
    return out;
}

std::vector<Line> Announcer::result(const Standings& s, game::wire::PlayerId me) {
    if (s.mode != ROUNDS && s.mode != TEAMS && s.mode != RANKED) return {};
    if (results_said == race_index) return {};
    const StandingRow* mine = row_of(s, me);
    if (!mine) return {};
    std::vector<Line> out;
    switch (mine->status.kind) {
        case Status::Finished: {
            // A row without its race's score may get it in later standings.
            if (!mine->gained) return {};
            const auto better = std::count_if(s.rows.begin(), s.rows.end(), [&](const StandingRow& r) {
                return &r != mine && r.gained && *r.gained > *mine->gained;
            });
            const auto place = 1 + static_cast<std::size_t>(better);
            if (place <= 4) out.push_back(pick(Cue::place(static_cast<std::uint8_t>(place))));
            break;
        }
        case Status::DidNotFinish:
            // The player crossed the line in this race: the time's out, not them.
            if (finished_in_race == race_index) return {};
            out.push_back(pick(Cue::of(K::TimeUp)));
            break;
        case Status::Watching:
            out.push_back(pick(Cue::of(K::RaceOver)));
            break;
        default:
            return {};
    }
    results_said = race_index;
    if (race_count == 0 || common::saturating_add<std::uint32_t>(race_index, 1) != race_count ||
        race_index == UINT32_MAX)
        return out;
    if (s.mode == ROUNDS || s.mode == RANKED) {
        if (mine->points) {
            const std::uint32_t mine_total = *mine->points;
            bool top = true;
            for (const StandingRow& r : s.rows)
                if (&r != mine && r.points && *r.points >= mine_total) top = false;
            if (top) out.push_back(pick(Cue::of(K::MatchWon)));
        }
    } else if (!s.teams.empty() && mine->team) {
        const bool tied = s.teams.size() >= 2 && s.teams[0].points == s.teams[1].points;
        if (!tied) out.push_back(pick(Cue::of(s.teams[0].team == *mine->team ? K::TeamWon : K::TeamLost)));
    }
    return out;
}

std::vector<Line> Announcer::board(const std::vector<StandingRow>& rows, std::string_view my_name,
                                   double game_s) {
    std::optional<BoardLeader> leader;
    for (const StandingRow& r : rows)
        if (r.time) {
            leader = BoardLeader{r.name, *r.time};
            break;
        }
    const std::optional<std::optional<BoardLeader>> before = board_leader;
    board_leader = leader;
    if (!before || !leader) return {};
    const std::optional<BoardLeader>& previous = *before;
    if (previous && *previous == *leader) return {};
    if (leader->name == my_name) return {};
    if (previous && previous->name == my_name) return {pick(Cue::of(K::YouWereBeaten))};
    if (someone_leads_at && game_s - *someone_leads_at < 30.0) return {};
    someone_leads_at = game_s;
    return {pick(Cue::of(K::SomeoneLeads))};
}

std::vector<Line> Announcer::my_finish(game::race::RaceTime time, const Standings* s,
                                       std::string_view my_name, bool world_record) {
    if (world_record) return {};
    if (!(room_kind == TIME_ATTACK || (room_kind == CUP && room_phase == byte(RoomPhase::FreeDrive))))
        return {};
    const StandingRow* leader = nullptr;
    if (s)
        for (const StandingRow& r : s->rows)
            if (r.time && (!leader || *r.time < *leader->time)) leader = &r;
    if (!leader) return {pick(Cue::of(K::YouLead))};
    if (leader->name == my_name) return {};
    if (time < *leader->time) return {pick(Cue::of(K::YouLead))};
    return {};
}

std::vector<Line> finish_lines(Announcer& announcer, const FinishFacts& facts, const Standings* standings,
                               std::string_view my_name) {
    std::vector<Line> out{Line::Finish};
    bool award = false;
    if (!facts.race_mode && facts.medals) {
        // Author, gold, silver, bronze: the best the time reaches.
        static constexpr std::array<Line, 4> MEDALS = {Line::AuthorMedal, Line::GoldMedal, Line::SilverMedal,
                                                       Line::BronzeMedal};
        for (std::size_t m = 0; m < MEDALS.size(); ++m)
            if (facts.time <= (*facts.medals)[m]) {
                out.push_back(MEDALS[m]);
                award = true;
                break;
            }
    }
    const bool world_record =
        facts.personal_best && facts.board_held && (!facts.board_best || facts.time < *facts.board_best);
    if (world_record) {
        out.push_back(Line::WorldRecord);
        award = true;
    }
    if (!facts.race_mode && facts.personal_best && !award)
        out.push_back(announcer.pick(Cue::of(K::PersonalBest)));
    append(out, announcer.my_finish(facts.time, standings, my_name, world_record));
    return out;
}

}  // namespace client::audio::announcer
