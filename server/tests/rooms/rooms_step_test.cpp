#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/rooms/rooms.hpp"
#include "server/tests/rooms/room_samples.hpp"

namespace {

using namespace server::rooms;

using samples::circuit;
using samples::member;

std::uint64_t slot_ms(std::uint64_t slot) {
    return (std::uint64_t{20000} * 86400 + slot * 600) * 1000;
}

TEST(RoomsStep, WithoutASlotNothingIsSteppedOrClosed) {
    Rooms rooms;
    rooms.join(RoomKey{RoomKind::Rounds, 2}, "a", std::vector<Member>{member("a", 1)}, 0);
    EXPECT_TRUE(rooms.step(slot_ms(40), {}, [](RoomKey) { return std::vector<Member>{}; }).empty());
    EXPECT_TRUE(rooms.rounds.contains(2));
    EXPECT_TRUE(rooms.step_ranked(slot_ms(40), false, {}).moves.empty());
}

TEST(RoomsStep, ClosesEmptyCopiesAndTellsTimeAttackRoomsOfANewSlotFirst) {
    Rooms rooms;
    std::map<RoomKey, std::vector<Member>> seated = {
        {RoomKey{RoomKind::TimeAttack, 0}, {member("t", 1)}},
        {RoomKey{RoomKind::TimeAttack, 3}, {member("u", 2)}},
        {RoomKey{RoomKind::Cup, 1}, {member("c", 3)}},
    };
    for (const auto& [key, list] : seated) rooms.join(key, list[0].name, list, slot_ms(40));
    rooms.join(RoomKey{RoomKind::Rounds, 2}, "r", std::vector<Member>{member("r", 4)}, slot_ms(40));
    rooms.join(RoomKey{RoomKind::Teams, 1}, "r", std::vector<Member>{member("r", 4)}, slot_ms(40));
    rooms.join(RoomKey{RoomKind::Cup, 2}, "x", std::vector<Member>{member("x", 5)}, slot_ms(40));
    rooms.time_attack.finish(FinishedRun{"t", game::race::RaceTime{5}, 0, 0});

    rooms.slot = *SlotInfo::make(20000, 40, {{20000, circuit}});
    const std::vector<RoomKey> occupied = {RoomKey{RoomKind::TimeAttack, 0}, RoomKey{RoomKind::TimeAttack, 3},
                                           RoomKey{RoomKind::Cup, 1}};
    const auto members_of = [&](RoomKey key) { return seated[key]; };
    const auto said = rooms.step(slot_ms(40), occupied, members_of);

    EXPECT_EQ(rooms.rounds.size(), 1u) << "copy 0 stays however empty";
    EXPECT_EQ(rooms.teams.size(), 1u);
    EXPECT_EQ(rooms.cup_rooms(), (std::vector<RoomKey>{{RoomKind::Cup, 0}, {RoomKind::Cup, 1}}));
    EXPECT_TRUE(rooms.time_attack.best.empty()) << "a new slot, a new board";
    EXPECT_EQ(rooms.time_attack.slot_start, rooms.slot->start_s());
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0], (std::pair<RoomKey, Said>{RoomKey{RoomKind::TimeAttack, 0}, Said{{}, true, true}}));
    EXPECT_EQ(said[1], (std::pair<RoomKey, Said>{RoomKey{RoomKind::TimeAttack, 3}, Said{{}, true, true}}));
    EXPECT_EQ(said[2].first, (RoomKey{RoomKind::Rounds, 0}));
    for (const auto& [key, s] : said) EXPECT_TRUE(s.state_changed || s.standings_changed || !s.lines.empty());

    // The same slot again: the board stays, and rooms with nothing to say are left out.
    rooms.time_attack.finish(FinishedRun{"t", game::race::RaceTime{5}, 0, 0});
    for (const auto& [key, s] : rooms.step(slot_ms(40) + 50, occupied, members_of))
        EXPECT_NE(key.kind, RoomKind::TimeAttack);
    EXPECT_FALSE(rooms.time_attack.best.empty());
}

TEST(RoomsStep, AdmissionFindsTheCupThatSeededTheDriver) {
    Rooms rooms;
    rooms.join(RoomKey{RoomKind::Cup, 2}, "k", std::vector<Member>{member("k", 1)}, 0);
    EXPECT_FALSE(rooms.cup_holding("k"));
    rooms.cups.at(2).knockout = Knockout::start(std::vector<std::string>{"k", "l"}, {}, 0, RacesPerSlot{});
    rooms.cups.at(0).knockout = Knockout::start(std::vector<std::string>{"l"}, {}, 0, RacesPerSlot{});
    EXPECT_EQ(rooms.cup_holding("k"), 2u);
    EXPECT_EQ(rooms.cup_holding("l"), 0u) << "the lowest copy";
    EXPECT_FALSE(rooms.cup_holding("m"));
}

}  // namespace
