#include "game/race/knockout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace {

using game::race::RaceTime;
using game::race::knockout::Qualifier;
using game::race::knockout::RoundEntry;
namespace knockout = game::race::knockout;

using Names = std::vector<std::string>;
constexpr std::optional<RaceTime> none = std::nullopt;

std::optional<RaceTime> t(std::uint64_t units) {
    return RaceTime{units};
}

TEST(KnockoutSeed, OrdersByPlaceSumThenTimedCount) {
    EXPECT_TRUE(knockout::seed({}).empty());
    EXPECT_EQ(knockout::seed(std::vector<Qualifier>{{"solo", {}}}), Names{"solo"});

    // Places per track: equal times share the better place (1, 2, 2, 4).
    const std::vector<Qualifier> field = {
        {"dan", {t(30), t(10)}},  // 4 + 1 = 5
        {"ada", {t(20), t(30)}},  // 2 + 3 = 5, but slower than dan on the last track
        {"bo", {t(10), t(20)}},   // 1 + 2 = 3
        {"cy", {t(20)}},          // 2 + (no time: one behind all five) 6 = 8
        {"eve", {none, none}},    // 6 + 6 = 12, the largest possible
    };
    EXPECT_EQ(knockout::seed(field), (Names{"bo", "dan", "ada", "cy", "eve"}));

    // Equal place sums: more tracks timed goes first, though ann was faster twice.
    const std::vector<Qualifier> timed = {
        {"ann", {t(10), t(10), none}},   // 1 + 1 + 3 = 5
        {"zed", {t(20), t(20), t(20)}},  // 2 + 2 + 1 = 5
    };
    EXPECT_EQ(knockout::seed(timed), (Names{"zed", "ann"}));
}

TEST(KnockoutSeed, BreaksTiesOnTheLatestTrackEitherTimedThenByName) {
    struct Case {
        const char* what;
        std::vector<Qualifier> field;
        Names order;
    };
    const std::vector<Case> cases = {
        // zed and amy each win a track and miss one: equal sums and counts.
        {"a time on the latest track beats none there",
         {{"amy", {t(10), none}}, {"zed", {none, t(10)}}},
         {"zed", "amy"}},
        {"a shorter list has no time on the later track",
         {{"amy", {t(10)}}, {"zed", {none, t(10)}}},
         {"zed", "amy"}},
        {"the faster time on the latest track wins",
         {{"amy", {t(10), t(50)}}, {"zed", {t(20), t(40)}}},
         {"zed", "amy"}},
        {"equal times there leave it to the names",
         {{"zed", {t(10), t(30)}}, {"amy", {t(20), t(30)}}, {"kim", {t(20), t(30)}}, {"bob", {t(10), t(30)}}},
         {"bob", "zed", "amy", "kim"}},
        {"nobody timed anything: names",
         {{"zed", {none}}, {"amy", {}}, {"kim", {none, none}}},
         {"amy", "kim", "zed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(knockout::seed(c.field), c.order) << c.what;
}

TEST(KnockoutRoundOrder, TimesFirstThenPositions) {
    const std::size_t missing = std::numeric_limits<std::size_t>::max();
    const std::vector<RoundEntry> round = {
        {"dnf-early", none, 0}, {"slow", t(300), 1},   {"fast", t(100), 5},
        {"tie-b", t(200), 4},   {"tie-a", t(200), 2},  {"gone", none, missing},
        {"dnf-late", none, 3},  {"twin-1", t(400), 6}, {"twin-2", t(400), 6},
    };
    EXPECT_EQ(knockout::round_order(round),
              (Names{"fast", "tie-a", "tie-b", "slow", "twin-1", "twin-2", "dnf-early", "dnf-late", "gone"}));
    EXPECT_TRUE(knockout::round_order({}).empty());
}

TEST(KnockoutPlan, SpreadsTheStepsOverTheRoundsAfterAWarmUp) {
    using Plan = std::vector<std::size_t>;
    struct Case {
        std::size_t drivers, rounds;
        Plan plan;
    };
    Plan forty(40, 0);
    const Plan head = {0, 4, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1};
    std::copy(head.begin(), head.end(), forty.begin());
    const Case cases[] = {
        {20, 5, {0, 8, 5, 3, 3}},  // twelve steps, three per usable round
        {20, 40, forty},           // one step a round, then nobody
        {10, 4, {0, 4, 3, 2}},     // eight steps over three rounds: 3, 3, 2 steps
        {1, 5, {0, 0, 0, 0, 0}},
        {0, 2, {0, 0}},
        {5, 0, {}},
        {5, 1, {4}},  // a single round is not a warm-up
        {2, 3, {0, 1, 0}},
        {64, 2, {0, 63}},
        {17, 12, {0, 4, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0}},  // four go while 17 are left, two while 9
        {9, 8, {0, 2, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knockout::out_per_round(c.drivers, c.rounds), c.plan) << c.drivers << " over " << c.rounds;
    }
}

TEST(KnockoutPlan, LeavesExactlyOneDriverWithNobodyOutInTheWarmUp) {
    for (std::size_t drivers = 2; drivers <= 64; ++drivers) {
        for (std::size_t rounds = 1; rounds <= 40; ++rounds) {
            const auto plan = knockout::out_per_round(drivers, rounds);
            ASSERT_EQ(plan.size(), rounds);
            EXPECT_EQ(std::accumulate(plan.begin(), plan.end(), std::size_t{0}), drivers - 1)
                << drivers << " over " << rounds;
            if (rounds >= 2) {
                EXPECT_EQ(plan[0], 0u);
            }
        }
    }
}

}  // namespace
