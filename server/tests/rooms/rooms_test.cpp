#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/rooms/rooms.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;

const game::race::circuit::Circuit circuit = {"0001", "0003", "0006", "0005", "0004"};
constexpr RoomKey time_attack{RoomKind::TimeAttack, 0};
constexpr RoomKey queue{RoomKind::RankedQueue, 2};

Member member(std::string name, std::uint32_t player) {
    return Member{std::move(name), "", game::wire::PlayerId{player}, 0, false, 0, false};
}

FinishedRun run(std::string name, std::uint64_t units) {
    return FinishedRun{std::move(name), RaceTime{units}, 0, 0};
}

Rooms with_slot(std::uint64_t day, std::uint64_t slot) {
    Rooms rooms;
    auto info = SlotInfo::make(day, slot, {{day, circuit}, {day + 1, circuit}});
    EXPECT_TRUE(info);
    rooms.slot = *info;
    return rooms;
}

std::uint64_t at(std::uint64_t day, std::uint64_t hours, std::uint64_t minutes, std::uint64_t seconds = 0) {
    return ((day * 86400) + hours * 3600 + minutes * 60 + seconds) * 1000;
}

TEST(Rooms, WithoutASlotEveryRoomDrivesFreely) {
    const Rooms rooms;
    for (const RoomKey key :
         {time_attack, queue, RoomKey{RoomKind::Match(3), 0}, RoomKey{RoomKind::Cup, 1}}) {
        const RoomState state = rooms.state(key, at(20000, 10, 20));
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
        {at(20000, 10, 9), ""},
        {at(20000, 10, 10), "Qualifying for the 11:00 UTC cup counts here too"},
        {at(20000, 10, 11), "Qualifying for the 11:00 UTC cup counts here too"},
        {at(20000, 11, 0), ""},
    };
    for (const Case& c : cases) {
        const RoomState state = rooms.state(time_attack, c.now);
        EXPECT_EQ(state.note, c.note) << c.now;
        EXPECT_EQ(state.track, "0001");
    }
    const RoomState state = rooms.state(time_attack, at(20000, 10, 11));
    EXPECT_EQ(state.phase, RoomPhase::FreeDrive);
    EXPECT_EQ(state.slot_left_ms, 540000u);
    EXPECT_EQ(state.phase_left_ms, 540000u);
    EXPECT_EQ(rooms.state(time_attack, at(20000, 10, 25)).slot_left_ms, 0u) << "never negative";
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

TEST(Rooms, NoMatchRunsSoAMatchRoomWaits) {
    Rooms rooms = with_slot(0, 20);
    constexpr RoomKey match{RoomKind::Match(9), 0};
    rooms.join(match, "a", std::vector<Member>{member("a", 1)}, 0);
    EXPECT_EQ(rooms.state(match, at(0, 3, 21)).phase, RoomPhase::Queue);
    EXPECT_TRUE(rooms.standings(match, std::vector<Member>{member("a", 1)}, 0).rows.empty());
    EXPECT_EQ(rooms.standings(match, {}, 0).mode, 4);
    EXPECT_TRUE(rooms.finish(match, 0, run("a", 100)).empty());
    EXPECT_FALSE(rooms.watching(match, "a", 0));
    EXPECT_FALSE(rooms.watching(time_attack, "a", 0));
}

}  // namespace
