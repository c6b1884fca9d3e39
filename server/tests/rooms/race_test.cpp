#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/rooms/race.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;

RaceTime secs(double s) {
    return RaceTime{static_cast<std::uint64_t>(s * 10000 + 0.5)};
}

Race race_of(std::vector<std::string> names) {
    Race race;
    race.times = {10000, 13000, 60000, 70000};
    for (auto& name : names) race.entrants.emplace(std::move(name), std::nullopt);
    return race;
}

FinishedRun run(std::string name, RaceTime time, std::uint64_t started, std::uint64_t claimed) {
    return FinishedRun{std::move(name), time, started, claimed};
}

TEST(Race, TakesOnlyRunsStartedAndClaimedInTime) {
    struct Case {
        const char* what;
        FinishedRun run;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"started 1 ms before the grid", run("a", secs(40), 9999, 50000), false},
        {"started at the grid", run("a", secs(40), 10000, 50000), true},
        {"started 5000 ms after go", run("a", secs(40), 18000, 50000), true},
        {"started 5001 ms after go", run("a", secs(40), 18001, 50000), false},
        {"claimed at the close", run("a", secs(40), 13000, 60000), true},
        {"claimed 1 ms after the close", run("a", secs(40), 13000, 60001), false},
        {"no entrant", run("z", secs(40), 13000, 50000), false},
    };
    for (const Case& c : cases) {
        Race race = race_of({"a"});
        EXPECT_EQ(race.take(c.run), c.taken) << c.what;
        EXPECT_EQ(race.results.size(), c.taken ? 1u : 0u) << c.what;
    }
}

TEST(Race, OnlyTheFirstFinishCounts) {
    Race race = race_of({"a"});
    EXPECT_TRUE(race.take(run("a", secs(50), 13000, 50000)));
    EXPECT_FALSE(race.take(run("a", secs(45), 13000, 55000)));
    EXPECT_EQ(race.results.at("a"), secs(50));
}

TEST(Race, RetractsOnlyTheExactTime) {
    Race race = race_of({"a"});
    ASSERT_TRUE(race.take(run("a", secs(50), 13000, 50000)));
    EXPECT_FALSE(race.retract("a", secs(49)));
    EXPECT_FALSE(race.retract("b", secs(50)));
    EXPECT_TRUE(race.retract("a", secs(50)));
    EXPECT_TRUE(race.results.empty());
}

TEST(Race, EqualTimesSharePlaceAndPoints) {
    Race race = race_of({"A", "B", "C", "D"});
    ASSERT_TRUE(race.take(run("A", secs(61.2), 13000, 50000)));
    ASSERT_TRUE(race.take(run("B", secs(59.8), 13000, 50000)));
    ASSERT_TRUE(race.take(run("C", secs(61.2), 13000, 50000)));
    EXPECT_EQ(race.places(), (std::vector<Place>{{"B", 1}, {"A", 2}, {"C", 2}}));
    const auto points = race.points();
    EXPECT_EQ(points.at("B"), 6u);
    EXPECT_EQ(points.at("A"), 3u);
    EXPECT_EQ(points.at("C"), 3u);
    EXPECT_EQ(points.at("D"), 0u);

    Race three = race_of({"x", "y", "z"});
    ASSERT_TRUE(three.take(run("z", secs(10), 13000, 50000)));
    ASSERT_TRUE(three.take(run("x", secs(10), 13000, 50000)));
    ASSERT_TRUE(three.take(run("y", secs(12), 13000, 50000)));
    EXPECT_EQ(three.places(), (std::vector<Place>{{"x", 1}, {"z", 1}, {"y", 3}}));
}

TEST(Race, PodiumBonusGrowsWithTheField) {
    for (const auto& [field, winner] :
         std::vector<std::pair<int, std::uint32_t>>{{1, 4}, {10, 4}, {11, 7}, {21, 10}}) {
        std::vector<std::string> names;
        for (int i = 0; i < field; ++i) names.push_back("d" + std::to_string(i));
        Race race = race_of(names);
        ASSERT_TRUE(race.take(run("d0", secs(30), 13000, 50000)));
        const auto points = race.points();
        EXPECT_EQ(points.size(), static_cast<std::size_t>(field));
        EXPECT_EQ(points.at("d0"), winner) << field << " entrants";
        if (field > 1) {
            EXPECT_EQ(points.at("d1"), 0u);
        }
    }
}

TEST(Race, AFinisherOutsideTheEntrantsIsScoredAmongThem) {
    // Finishes only come through take, which wants an entrant; points still
    // list every finisher, in name order among the entrants.
    Race race = race_of({"a", "c"});
    race.results = {{"b", secs(30)}, {"c", secs(31)}};
    const auto scored = race.scored();
    ASSERT_EQ(scored.size(), 3u);
    EXPECT_EQ(*scored[0].name, "a");
    EXPECT_EQ(*scored[1].name, "b");
    EXPECT_EQ(*scored[2].name, "c");
    EXPECT_EQ(race.points(),
              (std::map<std::string, std::uint32_t, std::less<>>{{"a", 0}, {"b", 5}, {"c", 3}}));
}

TEST(Race, EmptyRaceHasNoPlacesAndNoPoints) {
    const Race race;
    EXPECT_TRUE(race.places().empty());
    EXPECT_TRUE(race.points().empty());
    const Race nobody_finished = race_of({"a", "b"});
    for (const auto& [name, points] : nobody_finished.points()) EXPECT_EQ(points, 0u) << name;
}

}  // namespace
