#include "game/race/points.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "game/race/mode.hpp"
#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::modes::Mode;
using game::race::test_support::panic_message;
namespace modes = game::race::modes;

TEST(RacePoints, TwelveEnteredAndTenFinished) {
    // Distinct times: place k beat the 10 − k behind; a field of 12 weighs 2.
    const std::uint32_t expected[] = {16, 13, 10, 7, 6, 5, 4, 3, 2, 1};
    for (std::uint32_t place = 1; place <= 10; ++place) {
        EXPECT_EQ(modes::points(place, 10 - place, 12), expected[place - 1]) << "place " << place;
    }
}

TEST(RacePoints, PodiumBonusWeighsMoreInBiggerFields) {
    struct Case {
        std::size_t place;
        std::uint32_t beaten;
        std::size_t field;
        std::uint32_t points;
    };
    const Case cases[] = {
        {1, 0, 1, 4},                      // a lone finisher
        {1, 1, 3, 5},    {3, 0, 3, 2},     // two share first place (each beat one), one behind
        {1, 9, 10, 13},  {1, 9, 11, 16},   // weight 1 for ten, 2 for eleven
        {2, 0, 0, 3},                      // a field of 0 still weighs 1
        {1, 20, 21, 30},                   // weight 3
        {4, 5, 30, 6},   {57, 0, 100, 1},  // no bonus past third
        {0, 2, 5, 3},                      // no place, no bonus
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modes::points(c.place, c.beaten, c.field), c.points)
            << "place " << c.place << ", beat " << c.beaten << ", field " << c.field;
    }
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(panic_message([&] { modes::points(5, most, 10); }), "race points overflow 32 bits");
    EXPECT_EQ(panic_message([&] { modes::points(1, 0, std::numeric_limits<std::size_t>::max()); }),
              "race points overflow 32 bits");
}

TEST(RoomModes, AreNamedByTheirWords) {
    const std::pair<Mode, const char*> words[] = {
        {Mode::TimeAttack, "time_attack"},
        {Mode::Rounds, "rounds"},
        {Mode::Teams, "teams"},
        {Mode::Cup, "cup"},
        {Mode::Ranked, "ranked"},
    };
    for (const auto& [mode, word] : words) {
        EXPECT_EQ(modes::word(mode), word);
        EXPECT_EQ(modes::mode_named(word), mode);
    }
    for (const char* other : {"Rounds", "time-attack", "", "knockout"}) {
        EXPECT_FALSE(modes::mode_named(other).has_value()) << other;
    }
}

}  // namespace
