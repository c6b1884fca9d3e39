#include "server/rooms/cup_room.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/cup.hpp"
#include "game/race/knockout.hpp"

namespace server::rooms {

using game::race::Cup;
using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::StandingRow;
using Stage = RoundsStage::Kind;
using Status = DriverStatus::Kind;

namespace {

constexpr const char* cup_overflow = "a cup room's time overflows 64 bits";
constexpr PlayerId nobody{0xffffffffu};
constexpr std::size_t no_seed = static_cast<std::size_t>(-1);

RoomPhase phase_of(RoundsStage stage) {
    switch (stage.kind) {
        case Stage::Grid:
            return RoomPhase::Grid;
        case Stage::Race:
            return RoomPhase::Race;
        case Stage::Results:
            return RoomPhase::Results;
        case Stage::FreeDrive:
        case Stage::Loading:
            break;
    }
    return RoomPhase::Warmup;
}

// A listed driver as the rows show them: the connected member of that name,
// or a record of somebody away.
struct Listed {
    const Member* member = nullptr;
    std::string_view name;
};

StandingRow cup_row(const CupRoom& room, const Listed& listed, DriverStatus status,
                    std::optional<std::size_t> seed) {
    StandingRow row;
    row.player = listed.member != nullptr ? listed.member->player : nobody;
    row.name = std::string(listed.name);
    if (listed.member != nullptr) {
        row.flag = listed.member->flag;
        row.ping_ms = listed.member->ping;
    }
    if (const auto best = room.time_attack.best.find(listed.name); best != room.time_attack.best.end())
        row.time = best->second;
    if (seed) row.cup_points = static_cast<std::uint32_t>(*seed + 1);
    row.status = status;
    return row;
}

}  // namespace

std::string time_of_day(std::uint64_t moment_s) {
    const std::uint64_t of_day = moment_s % Cup::seconds_per_day;
    return fmt::format("{:02}:{:02} UTC", of_day / 3600, of_day % 3600 / 60);
}

CupRoom CupRoom::open(std::uint64_t opened_ms) {
    CupRoom room;
    room.stage = RoundsStage{Stage::Loading, 0};
    room.opened_ms = opened_ms;
    return room;
}

Said CupRoom::step(const SlotInfo& slot, std::uint64_t now_ms, const MembersOf& members,
                   const QualifyingBest& best) {
    Said said;
    const Cup cup = Cup::at(now_ms / 1000);
    const std::uint64_t s0 = slot.start_s();
    if (time_attack.slot_start != s0) {
        time_attack = TimeAttack{};
        time_attack.slot_start = s0;
        said.standings_changed = true;
    }

    if (cup.state != Cup::Running) {
        if (knockout) {
            if (knockout->champion) {
                last_winner = knockout->champion;
            } else {
                const auto left = knockout->still_in();
                last_winner = left.empty() ? std::nullopt : std::optional<std::string>(left.front());
            }
            knockout.reset();
            said.state_changed = true;
            said.standings_changed = true;
        }
        if (phase != RoomPhase::FreeDrive) {
            phase = RoomPhase::FreeDrive;
            said.state_changed = true;
        }
        return said;
    }

    if (!knockout || cup_start != cup.start_s) {
        std::vector<std::string> entrants;
        // A room opened after the cup started races it without entrants.
        if (opened_ms <= common::checked_mul<std::uint64_t>(cup.start_s, 1000, cup_overflow))
            for (Member& m : members()) entrants.push_back(std::move(m.name));
        knockout = Knockout::start(entrants, best, cup.start_s, cup_races_per_slot(cup.start_s, slot));
        cup_start = cup.start_s;
        said.state_changed = true;
        said.standings_changed = true;
    }
    Knockout& k = *knockout;

    // The rotation may not have reached the cup's first slot yet.
    if (s0 < cup.start_s) return said;
    const auto cup_slot = static_cast<std::uint32_t>((s0 - cup.start_s) / slot_s);

    const RoundsStage next =
        stage_at(slot, common::checked_mul<std::uint64_t>(s0, 1000, cup_overflow), now_ms);
    if (next != stage) {
        stage = next;
        said.state_changed = true;
        said.standings_changed = true;
    }
    if (const RoomPhase p = phase_of(stage); p != phase) {
        phase = p;
        said.state_changed = true;
    }
    if (k.judge(now_ms) > 0) {
        said.state_changed = true;
        said.standings_changed = true;
    }
    if (stage.kind == Stage::Grid) k.open_round(slot, cup_slot, stage.race);
    return said;
}

std::string CupRoom::note(std::uint64_t now_ms) const {
    const Cup cup = Cup::at(now_ms / 1000);
    if (cup.state == Cup::Later) {
        const std::string tail = last_winner ? fmt::format(", the last was won by {}", *last_winner) : "";
        return fmt::format("Next cup {}, qualifying from {}{}", time_of_day(cup.start_s),
                           time_of_day(cup.start_s - Cup::qualifying_s), tail);
    }
    if (cup.state == Cup::Qualifying)
        return fmt::format("Qualifying for the {} cup: best times on the five tracks seed the knockout",
                           time_of_day(cup.start_s));
    if (!knockout) return {};
    const Knockout& k = *knockout;
    if (k.champion) {
        std::string text = fmt::format("The cup is won by {}", *k.champion);
        for (std::size_t d = 1; d < k.winners.size(); ++d)
            text += fmt::format(", division {} by {}", d + 1, k.winners[d] ? *k.winners[d] : "nobody");
        return text;
    }
    const std::size_t round = std::max<std::size_t>(k.races.size(), 1);
    const std::size_t rounds = k.outs.size();
    const std::uint32_t out = round - 1 < rounds ? k.outs[round - 1] : 0;
    const std::string going = round == 1 && out == 0 && rounds >= 2 ? std::string("warm-up, nobody goes out")
                                                                    : fmt::format("{} go out", out);
    const std::string divisions = k.divisions.size() >= 2 ? fmt::format(" over {} divisions of up to {}",
                                                                        k.divisions.size(), division_size)
                                                          : std::string();
    return fmt::format("Knockout round {} of {}, {}, {} still in{}", round, rounds, going,
                       k.still_in().size(), divisions);
}

std::vector<StandingRow> CupRoom::rows(std::span<const Member> members, std::uint64_t now_ms,
                                       const Qualifying& qualifying) const {
    if (!knockout) {
        std::vector<StandingRow> rows = time_attack.rows(members);
        if (Cup::at(now_ms / 1000).state != Cup::Qualifying) return rows;
        // In the qualifying window the board shows the seeds as they stand.
        std::vector<game::race::knockout::Qualifier> qualifiers;
        qualifiers.reserve(qualifying.best.size());
        for (const auto& [name, times] : qualifying.best)
            qualifiers.push_back(
                {name, std::vector<std::optional<game::race::RaceTime>>(times.begin(), times.end())});
        const std::vector<std::string> seeds = game::race::knockout::seed(qualifiers);
        std::unordered_map<std::string_view, std::uint32_t> seed_of;
        seed_of.reserve(seeds.size());
        for (std::size_t k = 0; k < seeds.size(); ++k)
            seed_of.emplace(seeds[k], static_cast<std::uint32_t>(k + 1));
        for (StandingRow& row : rows)
            if (const auto seed = seed_of.find(row.name); seed != seed_of.end())
                row.cup_points = seed->second;
        std::stable_sort(rows.begin(), rows.end(), [](const StandingRow& a, const StandingRow& b) {
            if (a.cup_points.has_value() != b.cup_points.has_value()) return a.cup_points.has_value();
            if (a.cup_points && *a.cup_points != *b.cup_points) return *a.cup_points < *b.cup_points;
            return a.name < b.name;
        });
        return rows;
    }

    const Knockout& k = *knockout;
    const Race* latest = k.races.empty() ? nullptr : &k.races.back();
    const auto time_in_latest = [&](std::string_view name) -> std::optional<game::race::RaceTime> {
        if (latest == nullptr) return std::nullopt;
        const auto time = latest->results.find(name);
        return time == latest->results.end() ? std::nullopt : std::optional(time->second);
    };
    // A name's seed position, from 0; unseeded names have none.
    std::unordered_map<std::string_view, std::size_t> seed_of;
    seed_of.reserve(k.seeds.size());
    for (std::size_t s = 0; s < k.seeds.size(); ++s) seed_of.emplace(k.seeds[s], s);
    const auto seed = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto found = seed_of.find(name);
        return found == seed_of.end() ? std::nullopt : std::optional(found->second);
    };
    // Two members of one name: the later (higher player number) is listed.
    std::unordered_map<std::string_view, const Member*> member_of;
    member_of.reserve(members.size());
    for (const Member& m : members) member_of.insert_or_assign(m.name, &m);
    const auto listed = [&](std::string_view name) {
        const auto found = member_of.find(name);
        return Listed{found == member_of.end() ? nullptr : found->second, name};
    };

    std::vector<game::race::knockout::RoundEntry> entries;
    for (std::string& name : k.still_in()) {
        const auto time = time_in_latest(name);
        const std::size_t position = seed(name).value_or(no_seed);
        entries.push_back({std::move(name), time, position});
    }
    std::vector<StandingRow> rows;
    rows.reserve(k.seeds.size() + members.size());
    for (const std::string& name : game::race::knockout::round_order(entries)) {
        const Listed who = listed(name);
        Status status = Status::In;
        if (who.member == nullptr)
            status = Status::Away;
        else if (std::any_of(k.winners.begin(), k.winners.end(),
                             [&](const auto& w) { return w && *w == name; }))
            status = Status::Winner;
        else if (time_in_latest(name))
            status = Status::Finished;
        rows.push_back(cup_row(*this, who, DriverStatus{status, 0}, seed(name)));
    }

    std::vector<std::pair<std::string_view, std::uint32_t>> out(k.knocked_out.begin(), k.knocked_out.end());
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        // A name without a seed comes before every seeded one.
        const auto sa = seed(a.first);
        const auto sb = seed(b.first);
        if (sa.has_value() != sb.has_value()) return !sa.has_value();
        return sa && *sa < *sb;
    });
    for (const auto& [name, round] : out)
        rows.push_back(cup_row(*this, listed(name), DriverStatus{Status::KnockedOut, round}, seed(name)));

    for (const Member& m : members)
        if (!seed(m.name))
            rows.push_back(
                cup_row(*this, Listed{&m, m.name}, DriverStatus{Status::Watching, 0}, std::nullopt));
    return rows;
}

}  // namespace server::rooms
