#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/race/circuit.hpp"
#include "server/rooms/rooms.hpp"
#include "server/tests/support/log_lines.hpp"
#include "server/tests/rooms/room_samples.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::StandingRow;
using Status = DriverStatus::Kind;

constexpr std::uint64_t day = 20000;
// Day 20000's neutral circuit races 5, 4, 6, 10 and 9 races in its slots.
const game::race::circuit::Circuit& cup_circuit() {
    static const auto c = game::race::circuit::neutral(day, game::race::circuit::tiers());
    return c;
}
constexpr std::uint64_t cup_start_s = day * 86400 + 3 * 3600;
constexpr RoomKey cup0{RoomKind::Cup, 0};
constexpr RoomKey cup1{RoomKind::Cup, 1};
constexpr RoomKey cup2{RoomKind::Cup, 2};
using samples::time_attack;

std::uint64_t cup_at(std::uint64_t hours, std::uint64_t minutes, std::uint64_t seconds = 0) {
    return (day * 86400 + hours * 3600 + minutes * 60 + seconds) * 1000;
}

Member cup_member(std::string name, std::uint32_t player) {
    return Member{std::move(name), "FI", game::wire::PlayerId{player}, 30, false, 0, false};
}

SlotInfo slot_at(std::uint64_t slot) {
    auto info = SlotInfo::make(day, slot, {{day, cup_circuit()}, {day + 1, cup_circuit()}});
    EXPECT_TRUE(info);
    return *info;
}

// Rooms on a slot of day 20000 with the members of each room, stepped as the
// session steps them.
struct Server {
    Rooms rooms;
    std::map<RoomKey, std::vector<Member>> seated;

    void sit(RoomKey key, Member m, std::uint64_t now) {
        seated[key].push_back(std::move(m));
        rooms.join(key, seated[key].back().name, seated[key], now);
    }
    std::vector<std::pair<RoomKey, Said>> step(std::uint64_t slot, std::uint64_t now) {
        rooms.slot = slot_at(slot);
        std::vector<RoomKey> occupied;
        for (const auto& [key, list] : seated)
            if (!list.empty()) occupied.push_back(key);
        return rooms.step(now, occupied, [this](RoomKey key) { return seated[key]; });
    }
    std::vector<StandingRow> rows(RoomKey key, std::uint64_t now) {
        return rooms.standings(key, seated[key], now).rows;
    }
};

// What a step said of one room; nothing when it said nothing of it.
std::optional<Said> of(const std::vector<std::pair<RoomKey, Said>>& said, RoomKey key) {
    for (const auto& [k, s] : said)
        if (k == key) return s;
    return std::nullopt;
}

TEST(CupRoom, StartsItsKnockoutAtTheCupAndKeepsItsWinnerAfter) {
    server::testing::LogLines log;
    Server s;
    s.sit(cup0, cup_member("d1", 1), cup_at(2, 40));

    // The rotation still on the 02:50 slot: the knockout starts, nothing more.
    auto said = s.step(17, cup_at(3, 0));
    ASSERT_EQ(said.size(), 3u) << "the rounds rooms start the slot";
    EXPECT_EQ(said[2].first, cup0);
    EXPECT_TRUE(said[2].second.state_changed && said[2].second.standings_changed);
    const CupRoom& room = s.rooms.cups.at(0);
    ASSERT_TRUE(room.knockout);
    EXPECT_EQ(room.knockout->rounds(), 31u);
    EXPECT_EQ(room.phase, RoomPhase::FreeDrive);
    EXPECT_EQ(
        log.of("server::rooms"),
        (std::vector<std::string>{fmt::format("the cup of {} starts with 1 drivers in 1 divisions over 31 "
                                              "rounds, knocking out [[{}]]",
                                              cup_start_s, fmt::join(std::vector<int>(31, 0), ", ")),
                                  "the cup is won by d1"}));

    // On the cup's slot the stage follows the plan: the warm-up before the
    // first grid.
    said = s.step(18, cup_at(3, 0));
    EXPECT_TRUE(of(said, cup0)->state_changed);
    EXPECT_EQ(room.phase, RoomPhase::Warmup);
    EXPECT_EQ(s.rooms.state(cup0, cup_at(3, 0)).phase, RoomPhase::Warmup);
    EXPECT_EQ(s.rooms.state(cup0, cup_at(3, 0)).races, 31u);
    EXPECT_EQ(s.rooms.state(cup0, cup_at(3, 0)).note, "The cup is won by d1");
    EXPECT_TRUE(s.step(18, cup_at(3, 0, 1)).empty()) << "nothing changed";

    said = s.step(23, cup_at(3, 50));
    EXPECT_EQ(of(said, cup0), (Said{{}, true, true}));
    EXPECT_FALSE(room.knockout);
    EXPECT_EQ(room.last_winner, "d1");
    EXPECT_EQ(s.rooms.state(cup0, cup_at(3, 50)).note,
              "Next cup 11:00 UTC, qualifying from 10:10 UTC, the last was won by d1");
    EXPECT_EQ(s.rooms.state(cup0, cup_at(3, 50)).phase, RoomPhase::FreeDrive);
}

TEST(CupRoom, ARoomOpenedDuringTheCupRacesItWithoutEntrants) {
    Server s;
    s.sit(cup1, cup_member("late", 1), cup_at(3, 20));
    s.step(20, cup_at(3, 20));
    const CupRoom& room = s.rooms.cups.at(1);
    ASSERT_TRUE(room.knockout);
    EXPECT_TRUE(room.knockout->seeds.empty());
    EXPECT_EQ(s.rooms.state(cup1, cup_at(3, 25)).note,
              "Knockout round 1 of 31, warm-up, nobody goes out, 0 still in");
    EXPECT_TRUE(s.rooms.watching(cup1, "late", cup_at(3, 25))) << "nobody is in it";
    // Its grids pass without a race: round 1 was raced before it opened.
    s.step(20, cup_at(3, 29));
    EXPECT_TRUE(room.knockout->races.empty());
    EXPECT_EQ(s.rows(cup1, cup_at(3, 29)).at(0).status.kind, Status::Watching);
}

TEST(CupRoom, RacesTheKnockoutRoundByRound) {
    server::testing::LogLines log;
    Server s;
    // Seeds a, b, c from the qualifying; w is no qualifier's name but sits in.
    s.rooms.qualifying.cup_start = cup_start_s;
    s.rooms.qualifying.best["a"] = {RaceTime{100}, RaceTime{100}, std::nullopt, std::nullopt, std::nullopt};
    s.rooms.qualifying.best["b"] = {RaceTime{200}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    for (const char* name : {"a", "b", "c"})
        s.sit(cup0, cup_member(name, static_cast<std::uint32_t>(name[0])), cup_at(2, 55));
    s.step(18, cup_at(3, 0));
    ASSERT_EQ(s.rooms.cups.at(0).knockout->seeds, (std::vector<std::string>{"a", "b", "c"}));
    s.sit(cup0, cup_member("w", 200), cup_at(3, 1));

    const SlotInfo slot = slot_at(18);
    const auto race = [&](std::uint32_t i) { return slot.plan[i].offset(cup_start_s * 1000); };
    const auto finish = [&](std::uint32_t i, const char* name, std::uint64_t units) {
        return s.rooms.finish(cup0, race(i).go + 30000,
                              FinishedRun{name, RaceTime{units}, race(i).go, race(i).go + 30000});
    };

    // Round 1, the warm-up.
    auto said = s.step(18, race(0).grid);
    EXPECT_EQ(s.rooms.state(cup0, race(0).grid).phase, RoomPhase::Grid);
    const Knockout& k = *s.rooms.cups.at(0).knockout;
    ASSERT_EQ(k.races.size(), 1u);
    EXPECT_EQ(k.races[0].entrants.size(), 3u) << "the watcher does not race";
    EXPECT_EQ(finish(0, "c", 300000), std::vector<RoomKey>{cup0});
    EXPECT_TRUE(s.rooms.watching(cup0, "w", race(0).go));
    EXPECT_FALSE(s.rooms.watching(cup0, "c", race(0).go));
    s.step(18, race(0).results);
    EXPECT_EQ(s.rooms.state(cup0, race(0).results).note,
              "Knockout round 1 of 31, warm-up, nobody goes out, 3 still in");
    // The results' end is the next grid: round 1 is judged and round 2 opens.
    s.step(18, race(0).end);
    EXPECT_EQ(k.judged, 1u);
    EXPECT_EQ(k.races.size(), 2u);
    EXPECT_EQ(s.rooms.state(cup0, race(0).end).note, "Knockout round 2 of 31, 1 go out, 3 still in");

    // Round 2: b finishes, a and c do not; c, the worse seed, goes out.
    EXPECT_EQ(finish(1, "b", 310000), std::vector<RoomKey>{cup0});
    s.step(18, race(1).end);
    EXPECT_EQ(k.knocked_out.at("c"), 2u);
    EXPECT_TRUE(s.rooms.watching(cup0, "c", race(1).end));
    EXPECT_EQ(s.rooms.state(cup0, race(1).end).note, "Knockout round 3 of 31, 1 go out, 2 still in");
    EXPECT_EQ(s.rooms.state(cup0, race(1).end).race, 2u);

    // a leaves: still listed, away. Nobody has a time in round 3 yet, so the
    // drivers still in show in seed order.
    std::erase_if(s.seated[cup0], [](const Member& m) { return m.name == "a"; });
    auto rows = s.rows(cup0, race(1).end);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].status.kind, Status::Away);
    EXPECT_EQ(rows[0].player.value, 4294967295u);
    EXPECT_EQ(rows[0].flag, "");
    EXPECT_EQ(rows[0].cup_points, 1u);
    EXPECT_EQ(rows[1].name, "b");
    EXPECT_EQ(rows[1].status.kind, Status::In);
    EXPECT_EQ(rows[1].time, RaceTime{310000}) << "the room's own board";
    EXPECT_EQ(rows[2].name, "c");
    EXPECT_EQ(rows[2].status, (DriverStatus{Status::KnockedOut, 2}));
    EXPECT_EQ(rows[3].name, "w");
    EXPECT_EQ(rows[3].status.kind, Status::Watching);
    EXPECT_FALSE(rows[3].cup_points);

    // Round 3: b finishes and leads; a does not, goes out, and b wins.
    EXPECT_EQ(finish(2, "b", 320000), std::vector<RoomKey>{cup0});
    rows = s.rows(cup0, race(2).results);
    EXPECT_EQ(rows[0].name, "b");
    EXPECT_EQ(rows[0].status.kind, Status::Finished);
    EXPECT_EQ(rows[1].name, "a");
    s.step(18, race(2).end);
    EXPECT_EQ(k.champion, "b");
    EXPECT_EQ(s.rooms.state(cup0, race(2).end).note, "The cup is won by b");
    EXPECT_EQ(k.races.size(), 3u) << "no race after the crowning";
    rows = s.rows(cup0, race(2).end);
    EXPECT_EQ(rows[0].status.kind, Status::Winner);
    EXPECT_EQ(rows[1].status, (DriverStatus{Status::KnockedOut, 3})) << "out later, listed first";
    EXPECT_EQ(rows[2].status, (DriverStatus{Status::KnockedOut, 2}));
}

TEST(CupRoom, QualifyingCountsTimeAttackAndCupFinishes) {
    Server s;
    s.sit(cup2, cup_member("x", 1), cup_at(2, 30));
    s.sit(cup1, cup_member("y", 2), cup_at(2, 30));
    s.step(16, cup_at(2, 40));
    ASSERT_EQ(s.rooms.cup_rooms(), (std::vector<RoomKey>{cup0, cup1, cup2}));

    const auto finish = [&](RoomKey key, std::uint64_t now, std::uint64_t units) {
        return s.rooms.finish(key, now, FinishedRun{"d", RaceTime{units}, 0, 0});
    };
    EXPECT_EQ(finish(time_attack, cup_at(2, 40), 500), (std::vector<RoomKey>{time_attack, cup0, cup1, cup2}))
        << "a first qualifying best 20 minutes before the cup";
    EXPECT_TRUE(finish(time_attack, cup_at(2, 41), 600).empty()) << "slower";
    EXPECT_EQ(finish(cup1, cup_at(2, 42), 500), std::vector<RoomKey>{cup1}) << "equal: the room's board only";
    EXPECT_EQ(s.rooms.qualifying.runs.at("d")[3],
              (std::vector<RaceTime>{RaceTime{500}, RaceTime{600}, RaceTime{500}}));
    EXPECT_EQ(s.rooms.qualifying.best.at("d")[3], RaceTime{500});
    EXPECT_TRUE(
        s.rooms.finish(RoomKey{RoomKind::RankedQueue, 0}, cup_at(2, 42), FinishedRun{"q", RaceTime{1}, 0, 0})
            .empty());
    EXPECT_FALSE(s.rooms.qualifying.best.contains("q"));

    s.step(17, cup_at(2, 59, 58));
    EXPECT_EQ(finish(time_attack, cup_at(2, 59, 58), 700).size(), 4u);
    EXPECT_EQ(s.rooms.qualifying.best.at("d")[4], RaceTime{700}) << "02:50 to 03:00 is round 4";
    s.step(18, cup_at(3, 0));
    EXPECT_EQ(finish(time_attack, cup_at(3, 0), 100), std::vector<RoomKey>{time_attack});
    EXPECT_EQ(s.rooms.qualifying.best.at("d")[0], std::nullopt) << "the cup runs: no more qualifying";

    // The knockouts of both rooms come from the same qualifying.
    EXPECT_EQ(s.rooms.cups.at(1).knockout->seeds, std::vector<std::string>{"y"});
    EXPECT_EQ(s.rooms.cups.at(2).knockout->seeds, std::vector<std::string>{"x"});
}

TEST(CupRoom, TheQualifyingWindowEmptiesTheQualifyingOnceAndShowsSeeds) {
    Server s;
    s.sit(cup0, cup_member("m", 1), cup_at(1, 0));
    s.sit(cup0, cup_member("n", 2), cup_at(1, 0));
    s.sit(cup0, cup_member("o", 3), cup_at(1, 0));
    s.rooms.qualifying.best["stale"] = {};
    s.step(12, cup_at(2, 9));
    EXPECT_TRUE(s.rooms.qualifying.best.contains("stale")) << "51 minutes before: not yet";
    EXPECT_EQ(s.rooms.state(cup0, cup_at(2, 9)).note, "Next cup 03:00 UTC, qualifying from 02:10 UTC");

    auto said = s.step(13, cup_at(2, 11));
    EXPECT_TRUE(s.rooms.qualifying.best.empty());
    EXPECT_EQ(s.rooms.qualifying.cup_start, cup_start_s);
    EXPECT_EQ(of(said, cup0), (Said{{}, true, true}));
    EXPECT_TRUE(s.step(13, cup_at(2, 11, 1)).empty()) << "once";
    EXPECT_EQ(s.rooms.state(cup0, cup_at(2, 11)).note,
              "Qualifying for the 03:00 UTC cup: best times on the five tracks seed the knockout");
    EXPECT_EQ(s.rooms.state(time_attack, cup_at(2, 11)).note, "Qualifying for the 03:00 UTC cup counts here too");

    s.rooms.finish(cup0, cup_at(2, 12), FinishedRun{"o", RaceTime{900}, 0, 0});
    s.rooms.finish(cup0, cup_at(2, 12), FinishedRun{"n", RaceTime{950}, 0, 0});
    auto rows = s.rows(cup0, cup_at(2, 12));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "o");
    EXPECT_EQ(rows[0].cup_points, 1u);
    EXPECT_EQ(rows[1].name, "n");
    EXPECT_EQ(rows[1].cup_points, 2u);
    EXPECT_EQ(rows[2].name, "m");
    EXPECT_FALSE(rows[2].cup_points);

    // A new slot empties the room's board.
    said = s.step(14, cup_at(2, 20));
    EXPECT_EQ(of(said, cup0), (Said{{}, false, true}));
    EXPECT_TRUE(s.rooms.cups.at(0).time_attack.best.empty());
}

}  // namespace
