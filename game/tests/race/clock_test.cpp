#include "game/race/clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::Clock;
using game::race::test_support::panic_message;
namespace clock = game::race::clock;

TEST(Clock, ReadsItsAnchorPlusRealTimePassedTimesTheRate) {
    const Clock fast{1000000, 5000, 3};
    EXPECT_EQ(fast.reading_at(1000000), 5000u);
    EXPECT_EQ(fast.reading_at(0), 5000u);  // before its anchor it stands still
    EXPECT_EQ(fast.reading_at(1001500), 9500u);

    const std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(panic_message([&] {
                  Clock{0, u64_max, 1}.reading_at(1);
              }),
              "the game clock ran past its range");
    EXPECT_EQ(panic_message([&] {
                  Clock{0, 0, 4}.reading_at(u64_max / 2);
              }),
              "the game clock ran past its range");
}

TEST(Clock, UnsetItReadsTheRealTime) {
    // No test in this process sets the clock: those run in their own process.
    const std::uint64_t before = clock::real_ms();
    const std::uint64_t now = clock::current().now_ms();
    const std::uint64_t after = clock::real_ms();
    EXPECT_EQ(clock::current(), Clock::real_time());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(before, 1700000000000u);  // a sanity check that these are ms since 1970
}

TEST(Clock, DebugFormNamesTheFields) {
    EXPECT_EQ(game::race::debug(Clock{1000000, 5000, 3}),
              "Clock { real_anchor_ms: 1000000, game_anchor_ms: 5000, rate: 3 }");
}

TEST(Clock, IsBuiltFromTheStartOptions) {
    EXPECT_EQ(Clock::from_options(1700000000, 4, 1690000000123), (Clock{1690000000123, 1700000000000, 4}));

    const std::uint64_t before = clock::real_ms();
    const Clock started = Clock::from_options(1700000000, std::nullopt, std::nullopt);
    const Clock plain = Clock::from_options(std::nullopt, std::nullopt, std::nullopt);
    const Clock quick = Clock::from_options(std::nullopt, 5, std::nullopt);
    const std::uint64_t after = clock::real_ms();

    // A start alone is anchored at the moment the clock is built.
    EXPECT_EQ(started.game_anchor_ms, 1700000000000u);
    EXPECT_EQ(started.rate, 1u);
    EXPECT_GE(started.real_anchor_ms, before);
    EXPECT_LE(started.real_anchor_ms, after);
    // Without a start the clock reads the real time from now on, at its rate.
    for (const Clock& c : {plain, quick}) {
        EXPECT_GE(c.real_anchor_ms, before);
        EXPECT_LE(c.real_anchor_ms, c.game_anchor_ms);
        EXPECT_LE(c.game_anchor_ms, after);
    }
    EXPECT_EQ(plain.rate, 1u);
    EXPECT_EQ(quick.rate, 5u);
}

TEST(Clock, RefusesAStandingClockAnAnchorWithoutAStartAndAStartPastTheRange) {
    const std::string standing = "--clock-rate must be at least 1, the wall clock's own pace";
    EXPECT_EQ(panic_message([] { Clock::from_options(std::nullopt, 0, std::nullopt); }), standing);
    EXPECT_EQ(panic_message([] { Clock::from_options(1700000000, 0, 1); }), standing);
    EXPECT_EQ(panic_message([] { Clock::from_options(std::nullopt, 2, 1700000000000); }),
              "--clock-anchor says when the clock reads --clock-start, so it needs --clock-start");
    EXPECT_EQ(
        panic_message([] { Clock::from_options(std::numeric_limits<std::uint64_t>::max() / 100, 1, 0); }),
        "--clock-start lies beyond the clock's range");
}

TEST(Clock, PlainRealTimeClocksAgreeWithinASecond) {
    struct Case {
        Clock first, second;
        bool agree;
    };
    const Case cases[] = {
        {{1000, 1000, 2}, {1000, 1000, 2}, true},                           // the same clock
        {{1000000000, 1000000004, 1}, {1000600000, 1000600001, 1}, true},   // built ten minutes apart
        {Clock::real_time(), {1700000000000, 1700000000000, 1}, true},      // a start anchored at itself
        {{1000000000, 1000000999, 1}, {5000, 4001, 1}, true},               // 999 ms either way
        {{1000000000, 1000001000, 1}, {1000000000, 1000000000, 1}, false},  // a second off
        {{1000, 1000, 1}, {1000, 1000, 2}, false},                          // another rate
        {{1000, 5000, 2}, {1000, 5001, 2}, false},                          // only rate 1 has a tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(game::race::debug(c.first) + " and " + game::race::debug(c.second));
        EXPECT_EQ(clock::agree(c.first, c.second), c.agree);
        EXPECT_EQ(clock::agree(c.second, c.first), c.agree);
    }
}

// Setting the clock changes the whole process for good, so each case runs in
// a process of its own.
class ClockSetDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when every set was accepted and the first clock stayed.
[[noreturn]] void set_agreeing_real_time_clocks() {
    const Clock first{1000000000, 1000000004, 1};
    clock::set(first);
    clock::set(first);
    clock::set(Clock{1000600000, 1000600001, 1});  // built ten minutes later
    clock::set(Clock::from_options(1700000000, std::nullopt, 1700000000000));
    clock::set(Clock::from_options(std::nullopt, std::nullopt, std::nullopt));
    std::exit(clock::current() == first ? 0 : 3);
}

[[noreturn]] void set_a_fast_clock_twice() {
    const Clock fast{1000000, 5000, 3};
    clock::set(fast);
    clock::set(fast);
    std::exit(clock::current() == fast ? 0 : 3);
}

void set_rates(std::uint32_t first, std::uint32_t second) {
    clock::set(Clock{1000, 1000, first});
    clock::set(Clock{1000, 1000, second});
}

TEST_F(ClockSetDeathTest, AnAgreeingSecondSetKeepsTheFirstClock) {
    EXPECT_EXIT(set_agreeing_real_time_clocks(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(set_a_fast_clock_twice(), testing::ExitedWithCode(0), "");
}

TEST_F(ClockSetDeathTest, ADisagreeingSecondSetStopsTheProgramNamingBothClocks) {
    EXPECT_EXIT(set_rates(1, 2), testing::ExitedWithCode(1),
                testing::HasSubstr("msg=the clock is set once, at start: first Clock { real_anchor_ms: 1000, "
                                   "game_anchor_ms: 1000, rate: 1 }, then Clock { real_anchor_ms: 1000, "
                                   "game_anchor_ms: 1000, rate: 2 }\n"));
    EXPECT_EXIT(set_rates(2, 1), testing::ExitedWithCode(1),
                testing::HasSubstr("msg=the clock is set once, at start: first Clock { real_anchor_ms: 1000, "
                                   "game_anchor_ms: 1000, rate: 2 }, then"));
}

}  // namespace
