#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/track/file_ticks.hpp"

namespace game::track {
namespace {

using nlohmann::json;

TEST(FileTicks, SecondsBecomeWholeTicks) {
    struct Case {
        json value;
        std::optional<std::uint64_t> ticks;
    };
    const std::vector<Case> cases{
        {1.005, 201},
        {0.005, 1},
        {-0.0, 0},
        {2, 400},
        {"1", std::nullopt},
        {json(), std::nullopt},
        // The longest time taken still counts whole ticks exactly.
        {1e12, 200000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const auto got = file_ticks(json{{"t", c.value}}, "t", "node");
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(*got, c.ticks);
    }
    EXPECT_EQ(file_ticks(json::array({1}), "t", "node").value(), std::nullopt);
}

TEST(FileTicks, RefusesTimesThatAreNoWholeTickOrNeverCome) {
    struct Case {
        double value;
        std::string message;
    };
    const std::vector<Case> cases{
        {1.0026, "'lift': `piece_release_secs` must be a whole number of 200 Hz ticks, got 1.0026"},
        {0.0051, "'lift': `piece_release_secs` must be a whole number of 200 Hz ticks, got 0.0051"},
        {-1, "'lift': `piece_release_secs` must be a whole number of 200 Hz ticks, got -1"},
        // Saturated to the largest tick count, such a time made every sum of
        // times overflow later on; it is refused here instead.
        {1e300,
         "'lift': `piece_release_secs` must be at most 1000000000000 s, got 1" + std::string(300, '0')},
        {1e12 + 1, "'lift': `piece_release_secs` must be at most 1000000000000 s, got 1000000000001"},
    };
    for (const Case& c : cases) {
        const auto got = file_ticks(json{{"piece_release_secs", c.value}}, "piece_release_secs", "lift");
        ASSERT_FALSE(got.has_value()) << c.value;
        EXPECT_EQ(got.error().message, c.message);
    }
}

}  // namespace
}  // namespace game::track
