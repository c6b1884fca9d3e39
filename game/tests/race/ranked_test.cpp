#include "game/race/ranked.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::ranked::Group;
using game::race::ranked::Waiting;
using game::race::test_support::panic_message;
namespace ranked = game::race::ranked;

using Groups = std::vector<Group>;

TEST(RankedGroup, NeedsFourAtFirstThenFewerAsTheWaitGrows) {
    struct Case {
        const char* what;
        std::vector<Waiting> queue;
        Groups groups;
    };
    const std::vector<Case> cases = {
        {"an empty queue", {}, {}},
        {"a lone driver", {{"ann", 25.0, 8.0, 500}}, {}},
        {"two at 30 s need four", {{"ann", 25.0, 8.0, 30}, {"bea", 26.0, 8.0, 30}}, {}},
        {"two at 95 s are enough", {{"ann", 25.0, 8.0, 95}, {"bea", 26.0, 8.0, 95}}, {{0, 1}}},
        {"three at 60 s are enough",
         {{"ann", 25.0, 8.0, 60}, {"bea", 26.0, 8.0, 60}, {"cat", 20.0, 8.0, 60}},
         {{0, 1, 2}}},
        {"ratings exactly the window apart are in it",
         {{"ann", 25.0, 8.0, 0}, {"bea", 27.0, 8.0, 0}, {"cat", 23.0, 8.0, 0}, {"dee", 26.0, 8.0, 0}},
         {{0, 1, 2, 3}}},
        {"just outside the 2.0 window at 9 s",
         {{"ann", 25.0, 8.0, 9}, {"bea", 27.001, 8.0, 9}, {"cat", 23.0, 8.0, 9}, {"dee", 26.0, 8.0, 9}},
         {}},
        {"the window widens by 1.5 every ten seconds",
         {{"ann", 25.0, 8.0, 10}, {"bea", 28.5, 8.0, 10}, {"cat", 21.5, 8.0, 10}, {"dee", 26.0, 8.0, 10}},
         {{0, 1, 2, 3}}},
        {"a rating that is not a number never joins",
         {{"ann", 25.0, 8.0, 95}, {"bea", std::numeric_limits<double>::quiet_NaN(), 8.0, 95}},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ranked::group(c.queue), c.groups) << c.what;
}

TEST(RankedGroup, LongestWaiterAnchorsWithItsNearestRatings) {
    // All waited 0 s; "amy" sorts first and takes its three nearest ratings.
    const std::vector<Waiting> five = {
        {"eli", 26.9, 1.0, 0}, {"dan", 25.5, 1.0, 0}, {"amy", 25.0, 1.0, 0},
        {"bo", 24.0, 1.0, 0},  {"cy", 26.0, 1.0, 0},
    };
    EXPECT_EQ(ranked::group(five), (Groups{{1, 2, 3, 4}}));

    // Nearer before farther whatever the index; at equal distance the name.
    const std::vector<Waiting> ties = {
        {"zoe", 27.0, 1.0, 0}, {"yan", 23.0, 1.0, 0}, {"ann", 25.0, 1.0, 50},
        {"xia", 24.0, 1.0, 0}, {"wes", 26.0, 1.0, 0},
    };
    EXPECT_EQ(ranked::group(ties), (Groups{{1, 2, 3, 4}}));  // 24 and 26 first, then yan before zoe

    // The anchor is the highest index; the group still lists indices ascending.
    const std::vector<Waiting> late = {{"b", 30.0, 1.0, 0}, {"c", 90.0, 1.0, 0}, {"a", 31.0, 1.0, 120}};
    EXPECT_EQ(ranked::group(late), (Groups{{0, 2}}));
}

TEST(RankedGroup, ADriverJoinsOneGroupAtMost) {
    const std::vector<Waiting> queue = {
        {"ann", 10.0, 1.0, 100}, {"bea", 10.5, 1.0, 100}, {"cat", 11.0, 1.0, 100},
        {"dee", 11.5, 1.0, 100}, {"eve", 12.0, 1.0, 100}, {"fay", 40.0, 1.0, 5},
    };
    // ann anchors four; eve then has nobody left within reach but fay, who is too far.
    EXPECT_EQ(ranked::group(queue), (Groups{{0, 1, 2, 3}}));
}

TEST(RankedRanks, PointsThenBestPlaceThenTheLastRaceBackwards) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> points;
        std::vector<std::vector<std::uint32_t>> places;
        std::vector<std::size_t> ranks;
    };
    const std::vector<Case> cases = {
        {"points first", {10, 30, 20}, {{1}, {3}, {2}}, {2, 0, 1}},
        {"a better best place", {10, 10}, {{2, 2}, {3, 1}}, {1, 0}},
        {"the last race decides", {10, 10}, {{1, 3}, {3, 1}}, {1, 0}},
        {"the shorter of two agreeing lists is ahead", {10, 10}, {{3, 1}, {1}}, {1, 0}},
        {"an empty list is the worst best place", {10, 10}, {{}, {4}}, {1, 0}},
        {"equals share a rank; the next counts both", {10, 10, 5}, {{2, 1}, {2, 1}, {1, 1}}, {0, 0, 2}},
        {"nobody", {}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ranked::ranks(c.points, c.places), c.ranks) << c.what;
}

TEST(RankedRanks, EveryDriverWithPointsNeedsPlaces) {
    const std::vector<std::uint32_t> points = {3, 2};
    const std::vector<std::vector<std::uint32_t>> places = {{1}};
    EXPECT_EQ(panic_message([&] { ranked::ranks(points, places); }),
              "every driver with points has a list of places");
}

}  // namespace
