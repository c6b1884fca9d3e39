#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/rooms/time_attack.hpp"
#include "server/tests/rooms/room_samples.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using Kind = DriverStatus::Kind;

using samples::run;

Member ta_member(std::string name, std::uint32_t player, bool loading = false, std::uint8_t finished = 0) {
    return Member{std::move(name), "DE", game::wire::PlayerId{player}, 30 + player, loading, finished, false};
}

TEST(TimeAttack, KeepsEveryTimeAndTheBest) {
    TimeAttack board;
    EXPECT_TRUE(board.finish(run("a", 500)));
    EXPECT_FALSE(board.finish(run("a", 500))) << "an equal time is no improvement";
    EXPECT_FALSE(board.finish(run("a", 600)));
    EXPECT_TRUE(board.finish(run("a", 400)));
    EXPECT_EQ(board.runs.at("a"), (std::vector<RaceTime>{{500}, {500}, {600}, {400}}));
    EXPECT_EQ(board.best.at("a"), RaceTime{400});
}

TEST(TimeAttack, RetractingLeavesTheSmallestTimeLeftAsBest) {
    TimeAttack board;
    for (std::uint64_t t : {500, 400, 400, 600}) board.finish(run("a", t));
    EXPECT_TRUE(board.retract("a", RaceTime{400}));
    EXPECT_EQ(board.best.at("a"), RaceTime{400}) << "one of two equal times stays";
    EXPECT_TRUE(board.retract("a", RaceTime{400}));
    EXPECT_EQ(board.best.at("a"), RaceTime{500});
    EXPECT_FALSE(board.retract("a", RaceTime{400})) << "no such time left";
    EXPECT_FALSE(board.retract("b", RaceTime{500})) << "no such driver";
    EXPECT_TRUE(board.retract("a", RaceTime{500}));
    EXPECT_TRUE(board.retract("a", RaceTime{600}));
    EXPECT_FALSE(board.best.contains("a"));
    EXPECT_TRUE(board.runs.at("a").empty());
}

TEST(TimeAttack, RowsByBestThenNameAndMembersOnly) {
    TimeAttack board;
    board.finish(run("abc", 700));
    board.finish(run("ab", 700));
    board.finish(run("z", 300));
    board.finish(run("gone", 100));
    board.finish(run("slow", 900));
    const std::vector<Member> members = {ta_member("z", 1, true), ta_member("abc", 2, false, 1),
                                         ta_member("ab", 3),      ta_member("c", 4),
                                         ta_member("b", 5),       ta_member("slow", 6)};
    const auto rows = board.rows(members);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "ab", "abc", "slow", "b", "c"}));
    EXPECT_EQ(rows[0].status.kind, Kind::Loading) << "loading shows even with a time";
    EXPECT_EQ(rows[0].time, RaceTime{300});
    EXPECT_EQ(rows[1].status.kind, Kind::Driving);
    EXPECT_EQ(rows[2].status.kind, Kind::Finished);
    EXPECT_EQ(rows[4].time, std::nullopt);
    EXPECT_EQ(rows[0].player.value, 1u);
    EXPECT_EQ(rows[0].ping_ms, 31u);
    EXPECT_EQ(rows[0].flag, "DE");
    for (const auto& row : rows) {
        EXPECT_FALSE(row.team || row.points || row.gained || row.cup_points) << row.name;
    }
}

}  // namespace
