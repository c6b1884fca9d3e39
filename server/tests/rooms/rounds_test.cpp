#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/rooms/rounds.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::TeamScore;
using Kind = DriverStatus::Kind;
using Stage = RoundsStage::Kind;

// Slot 13 of day 0 plays "0001", author time 29293 ms: eight races of
// 57000 ms, race i's grid 144000 + 57000 i ms into the slot, go 3000 ms
// later, the close 44000 ms after go, the next grid 10000 ms after that.
struct Slot {
    SlotInfo info;
    std::uint64_t start_ms;

    explicit Slot(std::uint64_t slot = 13) {
        const game::race::circuit::Circuit circuit = {"0001", "0001", "0001", "0001", "0001"};
        auto made = SlotInfo::make(0, slot, {{0, circuit}});
        EXPECT_TRUE(made);
        info = *made;
        start_ms = info.start_s() * 1000;
    }
    std::uint64_t grid(std::uint32_t race) const { return start_ms + 144000 + 57000 * race; }
    std::uint64_t go(std::uint32_t race) const { return grid(race) + 3000; }
    std::uint64_t close(std::uint32_t race) const { return go(race) + 44000; }
};

Member round_member(std::string name, std::uint32_t player) {
    return Member{std::move(name), "", game::wire::PlayerId{player}, 20, false, 0, false};
}

// A room with its members, stepped as the room step steps it.
struct Room {
    Rounds rounds;
    std::vector<Member> members;
    int asked = 0;

    explicit Room(bool teams) : rounds(Rounds::make(teams)) {}

    void seat(const std::string& name) {
        members.push_back(round_member(name, static_cast<std::uint32_t>(members.size() + 1)));
        rounds.join(name, members);
    }
    Said step(const Slot& slot, std::uint64_t now) {
        return rounds.step(slot.info, now, [this] {
            ++asked;
            return members;
        });
    }
    FinishedRun run(const std::string& name, std::uint64_t units, std::uint64_t started,
                    std::uint64_t claimed) const {
        return FinishedRun{name, RaceTime{units}, started, claimed};
    }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const auto& row : rounds.rows(members).rows) names.push_back(row.name);
        return names;
    }
    const game::wire::messages::StandingRow& row(const std::string& name) const {
        static std::vector<game::wire::messages::StandingRow> rows;
        rows = rounds.rows(members).rows;
        for (const auto& r : rows)
            if (r.name == name) return r;
        throw std::runtime_error("no row for " + name);
    }
};

TEST(Rounds, FollowsTheSlotPlanAndOpensEachRaceAtItsGrid) {
    const Slot slot;
    Room room(false);
    room.seat("a");
    EXPECT_EQ(room.rounds.stage.kind, Stage::Loading);

    struct Case {
        std::uint64_t now;
        RoundsStage stage;
        bool changed;
    };
    const std::vector<Case> cases = {
        {slot.start_ms - 5, {Stage::FreeDrive, 0}, true},
        {slot.start_ms + 1000, {Stage::FreeDrive, 0}, false},
        {slot.grid(0), {Stage::Grid, 0}, true},
        {slot.go(0) - 1, {Stage::Grid, 0}, false},
        {slot.go(0), {Stage::Race, 0}, true},
        {slot.close(0), {Stage::Results, 0}, true},
        {slot.grid(1), {Stage::Grid, 1}, true},
        {slot.grid(7) + 57000, {Stage::FreeDrive, 0}, true},
    };
    for (const Case& c : cases) {
        const Said said = room.step(slot, c.now);
        EXPECT_EQ(room.rounds.stage, c.stage) << c.now;
        EXPECT_EQ(said.state_changed, c.changed) << c.now;
        EXPECT_TRUE(said.lines.empty());
    }
    ASSERT_EQ(room.rounds.races.size(), 2u);
    EXPECT_EQ(room.rounds.races[1].times,
              (game::race::modes::RaceTimes{slot.grid(1), slot.go(1), slot.close(1), slot.grid(2)}));
    EXPECT_TRUE(room.rounds.races[1].entrants.contains("a"));
}

TEST(Rounds, RoomFirstSteppedMidRaceHasNoRaceToTakeFinishes) {
    const Slot slot;
    Room room(false);
    room.seat("a");
    room.step(slot, slot.go(2) + 100);
    EXPECT_EQ(room.rounds.stage, (RoundsStage{Stage::Race, 2}));
    EXPECT_EQ(room.rounds.races.size(), 0u);
    EXPECT_TRUE(room.rounds.finish(room.run("a", 400000, slot.go(2), slot.go(2) + 40000)));
    EXPECT_EQ(room.rounds.best.at("a"), RaceTime{400000});

    room.step(slot, slot.grid(3));
    ASSERT_EQ(room.rounds.races.size(), 4u);
    EXPECT_EQ(room.rounds.races[2], Race{}) << "a missed race is an empty placeholder";
}

TEST(Rounds, NewcomersEnterOnlyWhileTheGridIsOpen) {
    const Slot slot;
    Room room(true);
    room.seat("a");
    room.seat("b");
    for (std::uint64_t t : {slot.grid(0), slot.grid(1), slot.grid(2), slot.grid(3)}) room.step(slot, t);

    room.seat("late");  // joins at Grid(3)
    ASSERT_TRUE(room.rounds.races[3].entrants.contains("late"));
    EXPECT_EQ(room.rounds.races[3].entrants.at("late"), room.rounds.team_of.at("late"));
    EXPECT_EQ(room.row("late").status.kind, Kind::Driving);

    room.step(slot, slot.go(3));
    room.seat("later");  // joins at Race(3)
    EXPECT_FALSE(room.rounds.races[3].entrants.contains("later"));
    EXPECT_EQ(room.row("later").status.kind, Kind::Watching);
    room.step(slot, slot.close(3));
    EXPECT_EQ(room.row("later").status.kind, Kind::Watching);
    room.step(slot, slot.grid(4));
    EXPECT_EQ(room.row("later").status.kind, Kind::Driving);
}

TEST(Rounds, TeamsSeatNewcomersOnTheSmallerSide) {
    struct Case {
        std::vector<std::pair<std::string, std::uint8_t>> others;
        std::uint8_t side;
    };
    const std::vector<Case> cases = {
        {{}, red},
        {{{"r1", red}, {"r2", red}, {"b1", blue}}, blue},
        {{{"r1", red}, {"b1", blue}}, red},
        {{{"b1", blue}, {"b2", blue}, {"r1", red}}, red},
    };
    for (const Case& c : cases) {
        Room room(true);
        for (const auto& [name, side] : c.others) {
            room.rounds.team_of.emplace(name, side);
            room.members.push_back(round_member(name, static_cast<std::uint32_t>(room.members.size() + 1)));
        }
        // A driver who left does not count.
        room.rounds.team_of.emplace("gone", blue);
        room.seat("new");
        EXPECT_EQ(room.rounds.team_of.at("new"), c.side) << c.others.size() << " others";
    }

    Room room(true);
    room.seat("new");
    room.seat("next");
    EXPECT_EQ(room.rounds.team_of.at("next"), blue);
    EXPECT_TRUE(room.rounds.switch_team("next"));
    EXPECT_EQ(room.rounds.team_of.at("next"), red);
    room.members.pop_back();
    room.rounds.join("next", room.members);
    EXPECT_EQ(room.rounds.team_of.at("next"), red)
        << "a returning driver keeps the side, though Red is larger";
    EXPECT_EQ(room.rounds.joined, (std::vector<std::string>{"new", "next"}));

    Room plain(false);
    plain.seat("a");
    EXPECT_TRUE(plain.rounds.team_of.empty());
    EXPECT_FALSE(plain.rounds.switch_team("a"));
    EXPECT_TRUE(plain.rounds.team_of.empty());
}

TEST(Rounds, ResultsMoveTheLatestPresentDriverOfASideTwoAhead) {
    const Slot slot;
    Room room(true);
    room.rounds.team_of = {{"d1", red}, {"d2", red},  {"d3", red}, {"d4", red},
                           {"d5", red}, {"b1", blue}, {"b2", blue}};
    room.rounds.joined = {"d1", "b1", "d2", "b2", "d3", "d4", "d5"};
    // d5 joined last but has left: d4 is the latest present Red driver.
    room.members = {round_member("d1", 1), round_member("b1", 2), round_member("d2", 3),
                    round_member("b2", 4), round_member("d3", 5), round_member("d4", 6)};
    room.step(slot, slot.grid(0));
    room.step(slot, slot.go(0));
    const Said said = room.step(slot, slot.close(0));
    EXPECT_EQ(said.lines, std::vector<std::string>{"d4 moves to Blue to balance the teams"});
    EXPECT_EQ(room.rounds.team_of.at("d4"), blue);
    EXPECT_EQ(room.rounds.team_of.at("d5"), red);
    EXPECT_TRUE(room.step(slot, slot.close(0) + 5000).lines.empty()) << "once per results";

    // Red 3, Blue 3 now; with Red 3 and Blue 2 nobody moves.
    room.members.pop_back();
    room.step(slot, slot.grid(1));
    room.step(slot, slot.go(1));
    EXPECT_TRUE(room.step(slot, slot.close(1)).lines.empty());
}

TEST(Rounds, RowsCountRacesUpToTheCurrentOneByPointsThenBestThenName) {
    const Slot slot;
    Room room(true);
    for (const char* name : {"a", "b", "c", "d"}) room.seat(name);
    // a and b on Red, c and d on Blue by the seating rule.
    ASSERT_EQ(room.rounds.team_of.at("b"), blue);
    room.rounds.team_of = {{"a", red}, {"b", red}, {"c", blue}, {"d", blue}};

    // Race 0: b 40 s, c 41 s, a 41 s; d does not finish.
    room.step(slot, slot.grid(0));
    room.step(slot, slot.go(0));
    const std::uint64_t s0 = slot.go(0);
    EXPECT_TRUE(room.rounds.finish(room.run("b", 400000, s0, s0 + 40000)));
    EXPECT_TRUE(room.rounds.finish(room.run("c", 410000, s0, s0 + 41000)));
    EXPECT_TRUE(room.rounds.finish(room.run("a", 410000, s0, s0 + 41000)));
    EXPECT_EQ(room.order(), (std::vector<std::string>{"b", "a", "c", "d"})) << "no race counts yet: by best";
    EXPECT_EQ(room.row("a").points, 0u);
    EXPECT_EQ(room.row("a").gained, std::nullopt);
    EXPECT_EQ(room.row("b").status.kind, Kind::Finished);
    EXPECT_EQ(room.row("d").status.kind, Kind::Driving);

    room.step(slot, slot.close(0));
    // b 3 + 2 + 1 = 6, a and c 2 + 0 + 1 = 3, d 0.
    EXPECT_EQ(room.order(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(room.row("b").points, 6u);
    EXPECT_EQ(room.row("b").gained, 6u);
    EXPECT_EQ(room.row("a").points, 3u);
    EXPECT_EQ(room.row("d").gained, 0u);
    EXPECT_EQ(room.row("d").status.kind, Kind::DidNotFinish);
    room.members[3].live = true;
    EXPECT_EQ(room.row("d").status.kind, Kind::Driving) << "a claim still waits to be judged";
    room.members[3].loading = true;
    EXPECT_EQ(room.row("d").status.kind, Kind::Loading);
    room.members[3].loading = false;
    room.members[3].live = false;

    const auto standings = room.rounds.rows(room.members);
    EXPECT_EQ(standings.teams, (std::vector<TeamScore>{{red, 9, 2}, {blue, 3, 2}}));

    // Grid(1) still counts race 0 only; c switches to Red, and race 1's
    // points go to the side c entered it for.
    EXPECT_TRUE(room.rounds.switch_team("c"));
    room.step(slot, slot.grid(1));
    EXPECT_EQ(room.row("b").points, 6u);
    EXPECT_EQ(room.row("c").team, red);
    room.step(slot, slot.go(1));
    const std::uint64_t s1 = slot.go(1);
    room.rounds.finish(room.run("c", 390000, s1, s1 + 39000));
    // Red 3, Blue 1 at the results: c, the latest present Red driver, goes
    // back to Blue, but race 1's points stay Red's.
    EXPECT_EQ(room.step(slot, slot.close(1)).lines,
              std::vector<std::string>{"c moves to Blue to balance the teams"});
    EXPECT_EQ(room.order(), (std::vector<std::string>{"c", "b", "a", "d"})) << "c 3 + 4, b 6, a 3, d 0";
    EXPECT_EQ(room.rounds.rows(room.members).teams, (std::vector<TeamScore>{{red, 13, 2}, {blue, 3, 2}}));
}

TEST(Rounds, TheGridCountsTheRacesBeforeItAndTheResultsTheirOwnRaceToo) {
    const Slot slot;
    Room room(false);
    room.seat("a");
    for (std::uint32_t i = 0; i < 4; ++i) {
        room.step(slot, slot.grid(i));
        room.step(slot, slot.go(i));
        room.rounds.finish(room.run("a", 400000, slot.go(i), slot.go(i) + 40000));
        if (i < 3) room.step(slot, slot.close(i));
    }
    // A lone finisher of one entrant scores 4 a race.
    EXPECT_EQ(room.row("a").points, 12u) << "Race(3) counts races 0 to 2";
    room.step(slot, slot.close(3));
    EXPECT_EQ(room.row("a").points, 16u) << "Results(3) counts races 0 to 3";
    EXPECT_EQ(room.row("a").gained, 4u);
}

TEST(Rounds, EqualPointsGoByBestThenName) {
    const Slot slot;
    Room room(false);
    for (const char* name : {"zed", "abc", "ab", "none"}) room.seat(name);
    room.rounds.finish(room.run("zed", 300000, 0, 0));
    room.rounds.finish(room.run("abc", 500000, 0, 0));
    room.rounds.finish(room.run("ab", 500000, 0, 0));
    EXPECT_EQ(room.order(), (std::vector<std::string>{"zed", "ab", "abc", "none"}));
}

TEST(Rounds, FinishesCountForTheRaceUnderWayOnly) {
    const Slot slot;
    Room room(false);
    room.seat("a");
    room.step(slot, slot.grid(0));
    EXPECT_TRUE(room.rounds.finish(room.run("a", 600000, 0, 0))) << "a first best on the grid";
    EXPECT_TRUE(room.rounds.races[0].results.empty());

    room.step(slot, slot.go(0));
    const std::uint64_t s = slot.go(0);
    EXPECT_TRUE(room.rounds.finish(room.run("a", 700000, s, s + 40000))) << "slower, but the race takes it";
    EXPECT_EQ(room.rounds.best.at("a"), RaceTime{600000});
    EXPECT_EQ(room.rounds.races[0].results.at("a"), RaceTime{700000});
    EXPECT_FALSE(room.rounds.finish(room.run("a", 800000, s, s + 41000))) << "the race has a's finish";

    room.step(slot, slot.close(0));
    EXPECT_FALSE(room.rounds.retract("a", RaceTime{123}));
    EXPECT_TRUE(room.rounds.retract("a", RaceTime{700000}));
    EXPECT_TRUE(room.rounds.races[0].results.empty());
    EXPECT_EQ(room.rounds.runs.at("a"), (std::vector<RaceTime>{{600000}, {800000}}));
    EXPECT_TRUE(room.rounds.holds("a"));
    EXPECT_FALSE(room.rounds.holds("b"));
}

TEST(Rounds, RetractingATimeWithdrawsItFromEveryRaceThatHoldsIt) {
    const Slot slot;
    Room room(false);
    room.seat("a");
    for (std::uint32_t i = 0; i < 3; ++i) {
        room.step(slot, slot.grid(i));
        room.step(slot, slot.go(i));
        room.rounds.finish(room.run("a", i == 1 ? 450000 : 400000, slot.go(i), slot.go(i) + 40000));
        room.step(slot, slot.close(i));
    }
    EXPECT_TRUE(room.rounds.retract("a", RaceTime{400000}));
    EXPECT_TRUE(room.rounds.races[0].results.empty());
    EXPECT_EQ(room.rounds.races[1].results.at("a"), RaceTime{450000});
    EXPECT_TRUE(room.rounds.races[2].results.empty());
    EXPECT_EQ(room.rounds.runs.at("a"), (std::vector<RaceTime>{{450000}, {400000}}))
        << "one time of the list goes";
    EXPECT_EQ(room.rounds.best.at("a"), RaceTime{400000});
}

TEST(Rounds, ANewSlotKeepsTeamsAndDropsPoints) {
    const Slot slot;
    const Slot next(14);
    Room room(true);
    room.seat("a");
    room.seat("b");
    room.step(slot, slot.grid(0));
    room.step(slot, slot.go(0));
    room.rounds.finish(room.run("a", 400000, slot.go(0), slot.go(0) + 40000));
    room.step(slot, slot.close(0));
    EXPECT_EQ(room.row("a").points, 4u);
    const auto teams = room.rounds.team_of;

    const Said said = room.step(next, next.start_ms + 1000);
    EXPECT_TRUE(said.standings_changed);
    EXPECT_EQ(room.rounds.stage.kind, Stage::FreeDrive);
    EXPECT_TRUE(room.rounds.races.empty());
    EXPECT_TRUE(room.rounds.best.empty());
    EXPECT_EQ(room.rounds.team_of, teams);
    EXPECT_EQ(room.row("a").points, 0u);
    EXPECT_EQ(room.row("a").time, std::nullopt);
    EXPECT_FALSE(room.rounds.holds("a")) << "nothing of the old slot is left";
}

}  // namespace
