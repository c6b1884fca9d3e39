#include "game/race/circuit.hpp"

#include <gtest/gtest.h>

#include <map>

#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::TierLists;
using game::race::circuit::Circuit;
using game::race::test_support::panic_message;
namespace circuit = game::race::circuit;

TEST(NeutralCircuit, IsTheSameDrawForTheSameDay) {
    struct Case {
        std::uint64_t day;
        Circuit circuit;
    };
    const Case cases[] = {
        {0, {"0116", "0174", "0078", "0038", "0175"}},
        {20000, {"0118", "0082", "0062", "0172", "0157"}},  // 2024-10-04
    };
    for (const Case& c : cases) {
        const Circuit drawn = circuit::neutral(c.day, circuit::tiers());
        EXPECT_EQ(drawn, c.circuit) << "day " << c.day;
        EXPECT_TRUE(circuit::check(drawn, circuit::tiers()).has_value());
    }
}

TEST(NeutralCircuit, PicksEveryTrackOfATierAboutEvenly) {
    const TierLists tiers = {{"a", "b", "c", "d"}, {"only"}};
    std::map<std::string, int> picks;
    for (std::uint64_t day = 0; day < 4000; ++day) {
        const Circuit drawn = circuit::neutral(day, tiers);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[1], "only");
        ++picks[drawn[0]];
    }
    ASSERT_EQ(picks.size(), 4u);
    for (const auto& [id, count] : picks) EXPECT_NEAR(count, 1000, 120) << id;
}

TEST(NeutralCircuit, NoTiersGiveNoCircuitAndAnEmptyTierStopsTheProgram) {
    EXPECT_TRUE(circuit::neutral(7, {}).empty());
    EXPECT_EQ(panic_message([] {
                  circuit::neutral(7, TierLists{{"a"}, {}});
              }),
              "tier 1 has no tracks to pick from");
}

TEST(CircuitCheck, AcceptsReleasedTracksInAnyTierAndRefusesTheRest) {
    const TierLists& tiers = circuit::tiers();
    struct Case {
        Circuit circuit;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"0001", "0003", "0006", "0005", "0004"}, nullptr},
        {{"0001", "0002", "0009", "0010", "0014"}, nullptr},  // all easy
        {{"0004", "0004", "0004", "0004", "0004"}, nullptr},  // repeats
        {{"0001", "0003", "0006", "0005"}, "a circuit is 5 tracks, not 4"},
        {{}, "a circuit is 5 tracks, not 0"},
        {{"0001", "0003", "0006", "0005", "0004", "0001"}, "a circuit is 5 tracks, not 6"},
        {{"0001", "0007", "0006", "0005", "0004"}, "track \"0007\" is not a released track"},  // a gap
        {{"0001", "0003", "0006", "0005", "0190"}, "track \"0190\" is not a released track"},
        {{"0001", "0003", "0\"6\n", "0007", "0004"}, "track \"0\\\"6\\n\" is not a released track"},
    };
    for (const Case& c : cases) {
        const auto checked = circuit::check(c.circuit, tiers);
        if (c.message == nullptr) {
            EXPECT_TRUE(checked.has_value()) << checked.error().message;
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().message, c.message);
        }
    }
}

}  // namespace
