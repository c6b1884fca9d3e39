#include "game/race/race_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::RaceTime;
using game::race::test_support::panic_message;
using game::sim::Fixed;

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

TEST(RaceTime, TicksAndFractionsBecomeUnitsRoundedHalfUp) {
    struct Case {
        std::uint64_t ticks;
        double fraction;
        std::uint64_t units;
    };
    const Case cases[] = {
        {0, 0.0, 0},    {1, 0.0, 50},   {200, 0.0, 10000},  // one second
        {0, 0.01, 1},   {0, 0.009, 0},  {7, 1.0, 400},  // half a unit goes up; a whole tick is the next tick
        {10, 0.5, 525}, {3, 0.25, 163},                 // 162.5 rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks and " << c.fraction);
        EXPECT_EQ(RaceTime::at_fraction(c.ticks, Fixed(c.fraction)), RaceTime{c.units});
        if (c.fraction == 0.0) {
            EXPECT_EQ(RaceTime::from_ticks(c.ticks), RaceTime{c.units});
        }
    }
    EXPECT_EQ(RaceTime::from_ticks(8), RaceTime::at_fraction(7, Fixed(1.0)));
}

TEST(RaceTime, FractionsOutsideATickAndOverflowsStopTheProgram) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::uint64_t ticks;
        double fraction;
        const char* message;
    };
    const Case cases[] = {
        {0, -0.0001, "fraction of a tick -0.000100 is outside 0 to 1 (after 0 ticks)"},
        {12, 1.0001, "fraction of a tick 1.000100 is outside 0 to 1 (after 12 ticks)"},
        {3, nan, "fraction of a tick NaN is outside 0 to 1 (after 3 ticks)"},
        {1ULL << 60, 0.5, "race time overflow: 1152921504606846976 ticks and 0.500000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panic_message([&] { RaceTime::at_fraction(c.ticks, Fixed(c.fraction)); }), c.message);
    }
    EXPECT_EQ(panic_message([] { RaceTime::from_ticks(u64_max); }),
              "race time overflow: 18446744073709551615 ticks and 0.000000");
}

TEST(RaceTime, ScalingIsExactAndDropsTheRemainder) {
    EXPECT_EQ(RaceTime{100000}.scaled(11, 10), RaceTime{110000});
    EXPECT_EQ(RaceTime{5}.scaled(3, 2), RaceTime{7});
    // The product needs more than 64 bits; the quotient does not.
    EXPECT_EQ(RaceTime{1ULL << 63}.scaled(3, 4), RaceTime{3ULL << 61});
    EXPECT_EQ(panic_message([] { RaceTime{u64_max}.scaled(3, 2); }),
              "race time overflow: 30744573456182:35.1615 * 3 / 2");
    EXPECT_EQ(panic_message([] { RaceTime{500}.scaled(3, 0); }),
              "race time scaled by a zero denominator: 0:00.0500 * 3 / 0");
}

TEST(RaceTime, DisplayIsMinutesSecondsAndFourDecimals) {
    struct Case {
        std::uint64_t units;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00.0000"},
        {50, "0:00.0050"},
        {599999, "0:59.9999"},
        {600000, "1:00.0000"},
        {754321, "1:15.4321"},
        {3600000, "6:00.0000"},
        {36000000, "60:00.0000"},  // minutes do not wrap at the hour
        {u64_max, "30744573456182:35.1615"},
    };
    for (const Case& c : cases) {
        const RaceTime time{c.units};
        EXPECT_EQ(game::race::to_string(time), c.text);
        EXPECT_EQ(game::race::format_time(time), c.text);
        EXPECT_EQ(fmt::format("{}", time), c.text);
    }
    EXPECT_EQ(game::race::debug(RaceTime{754321}), "RaceTime(754321)");
}

TEST(RaceTime, DeltasAreSignedAndShortUnderAMinute) {
    struct Case {
        std::uint64_t a, b;
        const char* text;
    };
    const Case cases[] = {
        {500, 500, "+0.0000"},
        {0, 500, "-0.0500"},
        {112345, 100000, "+1.2345"},
        {599999, 0, "+59.9999"},
        {700000, 100000, "+1:00.0000"},
        {100000, 700000, "-1:00.0000"},
        {720000, 100000, "+1:02.0000"},
        {0, u64_max, "-30744573456182:35.1615"},
        {u64_max, 0, "+30744573456182:35.1615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::race::format_delta(RaceTime{c.a}, RaceTime{c.b}), c.text)
            << c.a << " against " << c.b;
    }
}

TEST(RaceTime, ServesAsASortAndMapKey) {
    std::unordered_map<RaceTime, int> seen{{RaceTime{50}, 1}};
    EXPECT_EQ(seen.at(RaceTime::from_ticks(1)), 1);
    EXPECT_LT(RaceTime{49}, RaceTime{50});
}

}  // namespace
