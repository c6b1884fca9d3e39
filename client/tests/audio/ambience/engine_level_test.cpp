// The idling engine as the ambience's yardstick: nothing at gain 0, linear in
// the gain, audible at full level, and louder with the car's level.

#include <gtest/gtest.h>

#include "client/audio/ambience/engine_level.hpp"

namespace client::audio::ambience::engine_level_tests {
namespace {

TEST(AmbienceEngineLevel, TheIdlingEngineIsAudibleAndScalesWithTheGain) {
    const float whole = EngineLevel::idle_rms(1.0f, 1.0f);
    EXPECT_GT(whole, 1e-3f) << "the engine idles, it is not stopped";
    struct Case {
        float gain;
    };
    for (const Case c : {Case{0.0f}, Case{0.25f}, Case{0.5f}, Case{2.0f}}) {
        SCOPED_TRACE(c.gain);
        EXPECT_NEAR(EngineLevel::idle_rms(c.gain, 1.0f), c.gain * whole, 1e-6f + 1e-5f * whole);
    }
    EXPECT_EQ(EngineLevel::idle_rms(0.0f, 1.0f), 0.0f);
    // The car's level knob turns the engine down.
    EXPECT_LT(EngineLevel::idle_rms(1.0f, 0.5f), 0.9f * whole);
    // The same measurement twice gives the same figure.
    EXPECT_EQ(EngineLevel::idle_rms(1.0f, 1.0f), whole);
}

}  // namespace
}  // namespace client::audio::ambience::engine_level_tests
