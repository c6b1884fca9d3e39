#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/panic.hpp"
#include "server/rooms/rooms.hpp"
#include "server/tests/rooms/room_samples.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;

using samples::circuit;
using samples::time_attack;
constexpr RoomKey queue{RoomKind::RankedQueue, 2};

using samples::member;
using samples::run;

Rooms with_slot(std::uint64_t day, std::uint64_t slot) {
    Rooms rooms;
    auto info = SlotInfo::make(day, slot, {{day, circuit}, {day + 1, circuit}});
    EXPECT_TRUE(info);
    rooms.slot = *info;
    return rooms;
}

std::uint64_t on_day_at(std::uint64_t day, std::uint64_t hours, std::uint64_t minutes, std::uint64_t seconds = 0) {
    return ((day * 86400) + hours * 3600 + minutes * 60 + seconds) * 1000;
}

TEST(Rooms, WithoutASlotEveryRoomDrivesFreely) {
    const Rooms rooms;
    for (const RoomKey key :
         {time_attack, queue, RoomKey{RoomKind::Match(3), 0}, RoomKey{RoomKind::Cup, 1}}) {
        const RoomState state = rooms.state(key, on_day_at(20000, 10, 20));
        EXPECT_EQ(state.mode, static_cast<std::uint8_t>(mode_of(key.kind))) << to_string(key);
        RoomState free;
        free.mode = state.mode;
        EXPECT_EQ(state, free) << to_string(key);
    }
}

TEST(Rooms, TimeAttackStateRunsToTheSlotEndWithTheQualifyingNote) {
    // Slot 61 of the day plays 10:10 to 10:20 UTC; the 11:00 cup's
    // qualifying opens at 10:10.
    const Rooms rooms = with_slot(20000, 61);
    struct Case {
        std::uint64_t now;
        std::string note;
    };
    const std::vector<Case> cases = {
        {on_day_at(20000, 10, 9), ""},
        {on_day_at(20000, 10, 10), "Qualifying for the 11:00 UTC cup counts here too"},
        {on_day_at(20000, 10, 11), "Qualifying for the 11:00 UTC cup counts here too"},
        {on_day_at(20000, 11, 0), ""},
    };
    for (const Case& c : cases) {
        const RoomState state = rooms.state(time_attack, c.now);
        EXPECT_EQ(state.note, c.note) << c.now;
        EXPECT_EQ(state.track, "0001");
    }
    const RoomState state = rooms.state(time_attack, on_day_at(20000, 10, 11));
    EXPECT_EQ(state.phase, RoomPhase::FreeDrive);
    EXPECT_EQ(state.slot_left_ms, 540000u);
    EXPECT_EQ(state.phase_left_ms, 540000u);
    EXPECT_EQ(rooms.state(time_attack, on_day_at(20000, 10, 25)).slot_left_ms, 0u) << "never negative";
}

TEST(Rooms, TimeAttackAndQueueShowTheSharedBoard) {
    Rooms rooms;
    rooms.finish(time_attack, 0, run("abc", 500));
    rooms.finish(RoomKey{RoomKind::TimeAttack, 3}, 0, run("ab", 500));
    const std::vector<Member> members = {member("abc", 1), member("ab", 2), member("new", 3)};

    const auto board = rooms.standings(time_attack, members, 0);
    EXPECT_EQ(board.mode, 0);
    ASSERT_EQ(board.rows.size(), 3u);
    EXPECT_EQ(board.rows[0].name, "ab");
    EXPECT_EQ(board.rows[1].name, "abc");
    EXPECT_EQ(board.rows[2].name, "new");
    EXPECT_TRUE(board.teams.empty());

    const auto queued = rooms.standings(queue, members, 0);
    EXPECT_EQ(queued.mode, 4);
    ASSERT_EQ(queued.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queued.rows[i].name, board.rows[i].name);
        EXPECT_EQ(queued.rows[i].time, board.rows[i].time);
        EXPECT_EQ(queued.rows[i].status.kind, DriverStatus::Kind::Queued);
    }
}

TEST(Rooms, FinishNamesTheRoomsWhoseStandingsChanged) {
    Rooms rooms;
    EXPECT_EQ(rooms.finish(time_attack, 0, run("a", 500)), std::vector<RoomKey>{time_attack});
    EXPECT_EQ(rooms.finish(time_attack, 0, run("a", 600)), std::vector<RoomKey>{}) << "slower";
    EXPECT_EQ(rooms.finish(time_attack, 0, run("a", 500)), std::vector<RoomKey>{}) << "equal";
    EXPECT_EQ(rooms.finish(queue, 0, run("a", 100)), std::vector<RoomKey>{}) << "the queue counts nothing";
    EXPECT_EQ(rooms.time_attack.best.at("a"), RaceTime{500});
    EXPECT_EQ(rooms.time_attack.runs.at("a").size(), 3u);
}

TEST(Rooms, CupRoomsAndTheQueueKeepTheirOwnRecords) {
    Rooms rooms;
    constexpr RoomKey cup{RoomKind::Cup, 1};
    const std::vector<Member> members = {member("a", 1)};
    rooms.join(cup, "a", members, 0);
    rooms.join(queue, "a", members, 0);
    EXPECT_EQ(rooms.finish(cup, 0, run("a", 500)), std::vector<RoomKey>{cup})
        << "no rotation: the shared board";
    EXPECT_EQ(rooms.standings(cup, members, 0).rows.at(0).time, RaceTime{500});
    EXPECT_EQ(rooms.standings(cup, members, 0).mode, 3);

    rooms = with_slot(0, 20);
    const std::uint64_t now = on_day_at(0, 3, 21);
    rooms.join(cup, "a", members, now);
    rooms.join(queue, "a", members, now);
    EXPECT_EQ(rooms.cups.at(1).opened_ms, now);
    EXPECT_EQ(rooms.ranked.queue.at("a").since_ms, now);
    rooms.join(cup, "a", members, now + 5000);
    rooms.join(RoomKey{RoomKind::RankedQueue, 0}, "a", members, now + 5000);
    EXPECT_EQ(rooms.cups.at(1).opened_ms, now) << "created once";
    EXPECT_EQ(rooms.ranked.queue.at("a").since_ms, now) << "one queue for every copy; the first time stays";
    EXPECT_EQ(rooms.state(queue, now).phase, RoomPhase::Queue);
    EXPECT_EQ(rooms.finish(cup, now, run("a", 500)), std::vector<RoomKey>{cup});
    EXPECT_TRUE(rooms.time_attack.best.empty()) << "a cup finish stays off the time-attack board";
    EXPECT_EQ(rooms.standings(cup, members, now).rows.at(0).time, RaceTime{500});
    EXPECT_FALSE(rooms.watching(cup, "a", now)) << "no knockout yet";
}

TEST(Rooms, NoMatchRunsSoAMatchRoomWaits) {
    Rooms rooms = with_slot(0, 20);
    constexpr RoomKey match{RoomKind::Match(9), 0};
    rooms.join(match, "a", std::vector<Member>{member("a", 1)}, 0);
    EXPECT_EQ(rooms.state(match, on_day_at(0, 3, 21)).phase, RoomPhase::Queue);
    EXPECT_TRUE(rooms.standings(match, std::vector<Member>{member("a", 1)}, 0).rows.empty());
    EXPECT_EQ(rooms.standings(match, {}, 0).mode, 4);
    EXPECT_TRUE(rooms.finish(match, 0, run("a", 100)).empty());
    EXPECT_FALSE(rooms.watching(match, "a", 0));
    EXPECT_FALSE(rooms.watching(time_attack, "a", 0));
}

// Slot 13 of day 0 plays "0001": eight races of 57000 ms, race i's grid
// 144000 + 57000 i ms into the slot, which starts at 7800 s.
constexpr std::uint64_t slot13 = 7800 * 1000;
std::uint64_t grid(std::uint32_t race) {
    return slot13 + 144000 + 57000 * race;
}

TEST(Rooms, RoundsRoomsShowWhereTheSlotPlanStands) {
    Rooms rooms = with_slot(0, 13);
    struct Case {
        std::uint64_t now;
        RoomPhase phase;
        std::uint32_t race;
        std::uint64_t phase_left;
        std::uint64_t start_left;
    };
    const std::vector<Case> cases = {
        {slot13 + 4000, RoomPhase::Warmup, 0, 140000, 0}, {grid(3) + 1000, RoomPhase::Grid, 3, 2000, 2000},
        {grid(3) + 3000, RoomPhase::Race, 3, 44000, 0},   {grid(3) + 50000, RoomPhase::Results, 3, 7000, 0},
        {grid(7) + 56999, RoomPhase::Results, 7, 1, 0},   {slot13 + 600000, RoomPhase::Warmup, 0, 0, 0},
    };
    for (const RoomKey key : {RoomKey{RoomKind::Rounds, 0}, RoomKey{RoomKind::Teams, 4}}) {
        for (const Case& c : cases) {
            const RoomState state = rooms.state(key, c.now);
            EXPECT_EQ(state.mode, key.kind == RoomKind::Rounds ? 1 : 2);
            EXPECT_EQ(state.phase, c.phase) << c.now;
            EXPECT_EQ(state.race, c.race) << c.now;
            EXPECT_EQ(state.races, 8u);
            EXPECT_EQ(state.phase_left_ms, c.phase_left) << c.now;
            EXPECT_EQ(state.start_left_ms, c.start_left) << c.now;
            EXPECT_EQ(state.note, "");
        }
    }

    rooms.slot->plan.clear();
    const RoomState empty = rooms.state(RoomKey{RoomKind::Rounds, 0}, grid(3));
    EXPECT_EQ(empty.phase, RoomPhase::Warmup);
    EXPECT_EQ(empty.races, 0u);
    EXPECT_EQ(empty.phase_left_ms, slot13 + 600000 - grid(3));
}

TEST(Rooms, JoiningACopyOpensItWithOrWithoutTeams) {
    Rooms rooms;
    EXPECT_EQ(rooms.rounds.size(), 1u);
    EXPECT_FALSE(rooms.rounds.at(0).with_teams);
    EXPECT_TRUE(rooms.teams.at(0).with_teams);
    rooms.join(RoomKey{RoomKind::Rounds, 3}, "a", std::vector<Member>{member("a", 1)}, 0);
    rooms.join(RoomKey{RoomKind::Teams, 3}, "b", std::vector<Member>{member("b", 2)}, 0);
    EXPECT_FALSE(rooms.rounds.at(3).with_teams);
    EXPECT_TRUE(rooms.teams.at(3).with_teams);
    EXPECT_TRUE(rooms.teams.at(3).team_of.contains("b"));
    EXPECT_FALSE(rooms.teams.at(0).team_of.contains("b"));
}

TEST(Rooms, RoundsFinishesWatchersAndStandings) {
    Rooms rooms = with_slot(0, 13);
    const RoomKey key{RoomKind::Rounds, 0};
    const std::vector<Member> members = {member("a", 1)};
    rooms.join(key, "a", members, 0);
    Rounds& room = rooms.rounds.at(0);
    const auto step = [&](std::uint64_t now) { room.step(*rooms.slot, now, [&] { return members; }); };
    step(grid(0));
    step(grid(0) + 3000);

    EXPECT_FALSE(rooms.watching(key, "a", 0));
    EXPECT_TRUE(rooms.watching(key, "b", 0)) << "not on the grid of the race under way";
    EXPECT_FALSE(rooms.watching(RoomKey{RoomKind::Rounds, 7}, "b", 0)) << "no such room";

    const std::uint64_t go = grid(0) + 3000;
    EXPECT_EQ(rooms.finish(key, 0, FinishedRun{"a", RaceTime{300000}, 0, 0}), std::vector<RoomKey>{key})
        << "a first best, though the race refuses a run started before its grid";
    EXPECT_EQ(rooms.finish(key, 0, FinishedRun{"a", RaceTime{400000}, go, go + 40000}),
              std::vector<RoomKey>{key})
        << "slower, but the race took it";
    EXPECT_EQ(rooms.finish(key, 0, FinishedRun{"a", RaceTime{500000}, go, go + 41000}),
              std::vector<RoomKey>{});
    EXPECT_EQ(rooms.finish(RoomKey{RoomKind::Teams, 9}, 0, FinishedRun{"a", RaceTime{1}, 0, 0}),
              std::vector<RoomKey>{})
        << "no such room";

    step(grid(0) + 47000);
    const auto standings = rooms.standings(key, members, 0);
    EXPECT_EQ(standings.mode, 1);
    ASSERT_EQ(standings.rows.size(), 1u);
    EXPECT_EQ(standings.rows[0].points, 4u);
    EXPECT_EQ(standings.rows[0].time, RaceTime{300000});
    EXPECT_TRUE(standings.teams.empty());
    const auto teams = rooms.standings(RoomKey{RoomKind::Teams, 0}, members, 0);
    EXPECT_EQ(teams.mode, 2);
    EXPECT_EQ(teams.teams.size(), 2u);

    common::PanicCatcher catcher;
    try {
        (void)rooms.standings(RoomKey{RoomKind::Rounds, 3}, members, 0);
        FAIL() << "a closed copy was described";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "RoomKey { kind: Rounds, copy: 3 } was asked about while it is closed");
    }
}

}  // namespace
