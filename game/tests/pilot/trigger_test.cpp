// A pedal pressed by the pilot keeps a person's least times: held at least
// the hold time, up at least the release time, pressed again no sooner than
// the re-press time.

#include <gtest/gtest.h>

#include "game/pilot/pilot.hpp"

namespace game::pilot {
namespace {

TEST(PilotTrigger, KeepsTheLeastPressReleaseAndRepressTimes) {
    const Pilot fresh;
    human::Trigger pedal;
    EXPECT_EQ(pedal.step(1, fresh.reflexes, 1.0f), 1.0f);  // pressed at tick 1
    // Let go at once: still held until 0.5 s (100 ticks) have passed.
    for (std::uint64_t t = 2; t < 101; ++t) ASSERT_EQ(pedal.step(t, fresh.reflexes, 0.0f), 1.0f) << t;
    EXPECT_EQ(pedal.step(101, fresh.reflexes, 0.0f), 0.0f);
    // Pressed again: no sooner than 1.0 s after the first press.
    for (std::uint64_t t = 102; t < 201; ++t) ASSERT_EQ(pedal.step(t, fresh.reflexes, 1.0f), 0.0f) << t;
    EXPECT_EQ(pedal.step(201, fresh.reflexes, 0.5f), 0.5f);
}

TEST(PilotTrigger, AReactionDelayOfThreeTicks) {
    EXPECT_EQ(Pilot(Skill{.reaction_secs = 0.015f}).reaction_ticks, 3u);
    EXPECT_EQ(Pilot(Skill{.reaction_secs = -1.0f}).reaction_ticks, 0u);
    EXPECT_EQ(Pilot().reaction_ticks, 0u);
}

}  // namespace
}  // namespace game::pilot
