#include "game/race/slot_plan.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::modes::RaceTimes;
using game::race::test_support::panic_message;
namespace modes = game::race::modes;

TEST(RaceLength, IsOneAndAHalfAuthorTimesUpToAWholeSecond) {
    struct Case {
        std::uint64_t author_ms, race_ms;
    };
    const Case cases[] = {
        {0, 0}, {1, 1000}, {2000, 3000}, {2001, 4000}, {29293, 44000}, {311333, 467000}, {311334, 468000},
    };
    for (const Case& c : cases) EXPECT_EQ(modes::race_ms(c.author_ms), c.race_ms) << c.author_ms;
    EXPECT_EQ(panic_message([] { modes::race_ms(std::numeric_limits<std::uint64_t>::max() / 10); }),
              "a race timetable overflows 64 bits of milliseconds");
}

TEST(SlotPlan, PacksTheRacesAgainstTheEndOfTheBlock) {
    struct Case {
        std::uint64_t author_ms;
        std::size_t slots;
        RaceTimes first;
    };
    const Case cases[] = {
        {29293, 8, {144000, 147000, 191000, 201000}},
        {0, 36, {132000, 135000, 135000, 145000}},
        {311333, 1, {120000, 123000, 590000, 600000}},  // the longest that still races
        {74532, 3, {225000, 228000, 340000, 350000}},   // the longest campaign track
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.author_ms);
        const auto plan = modes::slot_plan(c.author_ms);
        ASSERT_EQ(plan.size(), c.slots);
        EXPECT_EQ(plan.front(), c.first);
        EXPECT_EQ(plan.back().end, 600000u);
        for (std::size_t k = 0; k < plan.size(); ++k) {
            EXPECT_EQ(plan[k].go, plan[k].grid + 3000);
            EXPECT_EQ(plan[k].results, plan[k].go + modes::race_ms(c.author_ms));
            EXPECT_EQ(plan[k].end, plan[k].results + 10000);
            if (k + 1 < plan.size()) {
                EXPECT_EQ(plan[k].end, plan[k + 1].grid);
            }
        }
    }
    const auto eight = modes::slot_plan(29293);
    EXPECT_EQ(eight[1], (RaceTimes{201000, 204000, 248000, 258000}));
    EXPECT_EQ(eight[7], (RaceTimes{543000, 546000, 590000, 600000}));
    EXPECT_TRUE(modes::slot_plan(311334).empty());
}

TEST(SlotPlan, OffsetPutsASlotOnTheSharedClock) {
    const RaceTimes slot{144000, 147000, 191000, 201000};
    // Block 3 of day 20,000.
    const std::uint64_t block = 20000ULL * 86400000 + 3 * 600000;
    EXPECT_EQ(slot.offset(block),
              (RaceTimes{block + 144000, block + 147000, block + 191000, block + 201000}));
    EXPECT_EQ(panic_message([&] { slot.offset(std::numeric_limits<std::uint64_t>::max() - 150000); }),
              "a race timetable overflows 64 bits of milliseconds");
}

}  // namespace
