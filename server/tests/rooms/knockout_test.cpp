#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/rooms/knockout.hpp"
#include "server/tests/support/log_lines.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;

std::vector<std::string> names(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t k = 1; k <= n; ++k) out.push_back("d" + std::to_string(k));
    return out;
}

// A race of the knockout closing its results at `end_ms`, entered by everyone
// still in, with the given finishers.
void race(Knockout& k, std::uint64_t end_ms,
          const std::vector<std::pair<std::string, std::uint64_t>>& finishers) {
    Race r;
    r.times = {end_ms - 4000, end_ms - 3000, end_ms - 1000, end_ms};
    for (const std::string& name : k.still_in()) r.entrants.emplace(name, std::nullopt);
    for (const auto& [name, units] : finishers) r.results.emplace(name, RaceTime{units});
    k.races.push_back(std::move(r));
}

TEST(Knockout, StartsWithDivisionsOfSixtyFourAndTheirPlans) {
    server::testing::LogLines log;
    const auto entrants = names(66);
    Knockout k = Knockout::start(entrants, {}, 1728010800, RacesPerSlot{3, 0, 0, 0, 0});
    EXPECT_EQ(
        log.of("server::rooms"),
        std::vector<std::string>{"the cup of 1728010800 starts with 66 drivers in 2 divisions over 3 rounds, "
                                 "knocking out [[0, 48, 15], [0, 1, 0]]"});
    ASSERT_EQ(k.divisions.size(), 2u);
    EXPECT_EQ(k.divisions[0].size(), 64u);
    EXPECT_EQ(k.divisions[1], (std::vector<std::string>{k.seeds[64], k.seeds[65]}));
    EXPECT_EQ(k.outs, (std::vector<std::uint32_t>{0, 48, 15}));
    EXPECT_EQ(k.first_rounds, (std::array<std::uint32_t, 5>{0, 3, 3, 3, 3}));
    EXPECT_FALSE(k.champion);

    race(k, 1000, {});
    race(k, 2000, {});
    EXPECT_EQ(k.judge(2000), 2u);
    const auto lines = log.of("server::rooms");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"cup round 2 of 3, division 1: 48 out, 16 left",
                                        "cup round 2 of 3, division 2: 1 out, 1 left"}));
    EXPECT_EQ(k.still_in().size(), 17u);
    EXPECT_EQ(k.winners.at(1), k.seeds[64]) << "the better seed stays";
}

TEST(Knockout, SeedsFromTheQualifyingAndCrownsALoneEntrantAtOnce) {
    QualifyingBest best;
    best["b"] = {RaceTime{100}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const std::vector<std::string> three = {"a", "b", "c"};
    EXPECT_EQ(Knockout::start(three, best, 0, RacesPerSlot{2, 2, 2, 2, 2}).seeds,
              (std::vector<std::string>{"b", "a", "c"}));

    server::testing::LogLines log;
    const Knockout alone =
        Knockout::start(std::vector<std::string>{"d1"}, {}, 0, RacesPerSlot{2, 2, 2, 2, 2});
    EXPECT_EQ(alone.champion, "d1");
    EXPECT_EQ(log.of("server::rooms").back(), "the cup is won by d1");

    const Knockout empty = Knockout::start({}, {}, 0, RacesPerSlot{2, 2, 2, 2, 2});
    EXPECT_TRUE(empty.divisions.empty());
    EXPECT_EQ(empty.outs, std::vector<std::uint32_t>(10, 0));
    EXPECT_FALSE(empty.champion);

    // 65 entrants: the 65th wins division 2 at once; the cup waits for division 1.
    const Knockout k = Knockout::start(names(65), {}, 0, RacesPerSlot{8, 8, 8, 8, 8});
    EXPECT_EQ(k.winners.at(1), k.seeds[64]);
    EXPECT_FALSE(k.winners.at(0));
    EXPECT_FALSE(k.champion);
}

TEST(Knockout, JudgesRacesInOrderOnceTheirResultsAreOver) {
    server::testing::LogLines log;
    // Seeds d1 … d4; three rounds: a warm-up, then 2 and 1 out.
    Knockout k = Knockout::start(names(4), {}, 0, RacesPerSlot{3, 0, 0, 0, 0});
    ASSERT_EQ(k.seeds, names(4));
    ASSERT_EQ(k.outs, (std::vector<std::uint32_t>{0, 2, 1}));

    race(k, 10000, {{"d4", 500}, {"d1", 600}});
    EXPECT_EQ(k.judge(9999), 0u) << "not before the results end";
    EXPECT_EQ(k.judge(10000), 1u);
    EXPECT_TRUE(k.knocked_out.empty()) << "the warm-up knocks nobody out";

    // Round 2: two go out, and d2 and d3 have no time: drivers without a time
    // go out before every timed one.
    race(k, 20000, {{"d1", 700}, {"d4", 700}});
    // Round 3 cannot be judged before round 2.
    race(k, 30000, {{"d4", 400}, {"d1", 400}});
    EXPECT_EQ(k.judge(25000), 1u);
    EXPECT_EQ(k.knocked_out, (std::map<std::string, std::uint32_t, std::less<>>{{"d2", 2}, {"d3", 2}}));
    EXPECT_EQ(k.still_in(), (std::vector<std::string>{"d1", "d4"}));

    // Round 3: equal times, the better seed stays.
    EXPECT_EQ(k.judge(30000), 1u);
    EXPECT_EQ(k.knocked_out.at("d4"), 3u);
    EXPECT_EQ(k.champion, "d1");
    EXPECT_EQ(
        log.of("server::rooms"),
        (std::vector<std::string>{
            "the cup of 0 starts with 4 drivers in 1 divisions over 3 rounds, knocking out [[0, 2, 1]]",
            "cup round 1 of 3, division 1: 0 out, 4 left", "cup round 2 of 3, division 1: 2 out, 2 left",
            "cup round 3 of 3, division 1: 1 out, 1 left", "the cup is won by d1"}));
}

TEST(Knockout, TheLastRoundDecidesWhoeverIsLeft) {
    // Ten drivers over two rounds: no room for every step, the last round
    // merges them; over a single round there is no warm-up.
    Knockout k = Knockout::start(names(10), {}, 0, RacesPerSlot{1, 0, 0, 0, 0});
    EXPECT_EQ(k.outs, std::vector<std::uint32_t>{9});
    race(k, 1000, {{"d7", 100}});
    EXPECT_EQ(k.judge(1000), 1u);
    EXPECT_EQ(k.champion, "d7");
    EXPECT_EQ(k.knocked_out.size(), 9u);
}

TEST(Knockout, OpensOnlyTheNextRound) {
    SlotInfo slot;
    slot.day = 0;
    slot.slot = 18;
    slot.plan = game::race::modes::slot_plan(40000);  // six races
    Knockout k = Knockout::start(names(3), {}, 10800, RacesPerSlot{6, 6, 6, 6, 6});
    k.open_round(slot, 0, 1);
    EXPECT_TRUE(k.races.empty()) << "round 2 before round 1";
    k.open_round(slot, 0, 0);
    ASSERT_EQ(k.races.size(), 1u);
    EXPECT_EQ(k.races[0].times, slot.plan[0].offset(10800 * 1000));
    EXPECT_EQ(k.races[0].entrants.size(), 3u);
    k.open_round(slot, 0, 0);
    EXPECT_EQ(k.races.size(), 1u) << "once";
    k.open_round(slot, 1, 0);
    EXPECT_EQ(k.races.size(), 1u) << "the next slot's first race is round 7";
}

}  // namespace
