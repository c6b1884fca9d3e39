// The stadium's nearness as the update step hands it to the mix: whole inside
// the walls and under the top, easing to nothing past the rim and above the
// top over the open distance, nothing without a stadium.

#include <gtest/gtest.h>

#include "client/audio/ambience/game_ambience.hpp"

namespace client::audio::ambience::hand_off_tests {
namespace {

TEST(AmbienceHandOff, StadiumNearnessEasesOutPastTheRimAndAboveTheTop) {
    const SoundTune tune{};  // rim 60 m, top 64 m over the stadium, open 60 m
    const StadiumOutline bowl{-100, 100, -50, 50, 20};
    struct Case {
        const char* name;
        std::array<float, 3> camera;
        float nearness;
    };
    const Case cases[] = {
        {"inside", {0, 5, 0}, 1.0f},
        {"within the rim", {160, 5, 0}, 1.0f},
        {"half the open distance past the rim", {100 + 60 + 30, 5, 0}, 0.5f},
        {"past the open distance", {100 + 60 + 60, 5, 0}, 0.0f},
        {"a corner counts its true distance", {100 + 54, 5, 50 + 72}, 0.5f},  // 90 m out
        {"below the top and its margin", {0, 20 + 64, 0}, 1.0f},
        {"half the open distance above", {0, 20 + 64 + 30, 0}, 0.5f},
        {"high above", {0, 20 + 64 + 60, 0}, 0.0f},
        {"both halfway", {190, 20 + 64 + 30, 0}, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(stadium_nearness(c.camera, bowl, tune), c.nearness, 1e-5f);
    }
    EXPECT_EQ(stadium_nearness({0, 0, 0}, std::nullopt, tune), 0.0f);
}

}  // namespace
}  // namespace client::audio::ambience::hand_off_tests
