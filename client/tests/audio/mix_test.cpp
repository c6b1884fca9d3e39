// The audio thread's mix without a device: the try-only hand-over, events
// heard once, the car's mute fade beside the menu's blips that play on, and
// the channel mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/audio/mix.hpp"
#include "client/tests/audio/spectrum.hpp"

namespace client::audio {
namespace {

struct Fixture {
    std::shared_ptr<SharedParams> shared = std::make_shared<SharedParams>();
    std::vector<std::string> lines;
    MixState mix;
    explicit Fixture(std::size_t channels = 2)
        : mix(shared, channels, 48000.0f, [this](std::string line) { lines.push_back(std::move(line)); }) {
        shared->params = testing::steady(6000, 0.8f);
    }
    std::vector<float> block(std::size_t frames, std::size_t channels = 2) {
        std::vector<float> out(frames * channels, -9.0f);
        mix.block(out);
        return out;
    }
};

TEST(Mix, ALockedBlockCountsAMissAndHearsNoEventTwice) {
    Fixture f;
    f.shared->params.impact = 0.7f;
    f.shared->params.knock = 0.4f;
    f.block(512);
    EXPECT_EQ(f.mix.last_block().impact, 0.7f);
    EXPECT_EQ(f.shared->params.impact, 0.0f) << "taken events are cleared in the shared record";
    EXPECT_EQ(f.shared->params.knock, 0.0f);
    {
        std::lock_guard held(f.shared->mutex);
        f.block(512);
    }
    EXPECT_EQ(f.mix.lock_misses(), 1u);
    EXPECT_EQ(f.mix.last_block().impact, 0.0f);
    EXPECT_EQ(f.mix.last_block().knock, 0.0f);
    EXPECT_EQ(f.mix.last_block().rpm, 6000.0f) << "the last record plays on";
    f.block(512);
    EXPECT_EQ(f.mix.lock_misses(), 1u);
    EXPECT_EQ(f.mix.last_block().impact, 0.0f);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "audio: first block, 512 frames");
}

TEST(Mix, MutedFadesTheCarIn480FramesWhileTheMenuBlipsGoOn) {
    Fixture f;
    for (int i = 0; i < 20; ++i) f.block(512);
    f.shared->params.muted = true;
    f.block(240);
    EXPECT_NEAR(f.mix.fade(), 0.5f, 1e-4f);
    f.block(240);
    EXPECT_EQ(f.mix.fade(), 0.0f);
    for (const float s : f.block(512)) ASSERT_EQ(s, 0.0f) << "the muted car is silent";
    (void)f.mix.links().blips.send(blip::MenuSound::Select);
    const auto out = f.block(512);
    double heard = 0;
    for (std::size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "the blip sits in the centre, " << i;
        heard += std::fabs(out[2 * i]);
    }
    EXPECT_GT(heard, 1.0) << "the menu's blip plays beside the muted car";
    f.shared->params.muted = false;
    f.block(480);
    EXPECT_EQ(f.mix.fade(), 1.0f);
}

TEST(Mix, EveryChannelGetsItsFrameWithinTheLimiter) {
    for (const std::size_t channels : {std::size_t{1}, std::size_t{2}, std::size_t{6}}) {
        Fixture f(channels);
        f.shared->params.master = 40.0f;  // far past full scale
        std::vector<float> out;
        for (int i = 0; i < 10; ++i) out = f.block(512, channels);
        float loudest = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_NE(out[i], -9.0f) << "sample " << i << " of " << channels << " channels was left unfilled";
            loudest = std::max(loudest, std::fabs(out[i]));
            if (i % channels != 0) {
                ASSERT_EQ(out[i], out[i - i % channels]) << "the car sits in the centre";
            }
        }
        EXPECT_LE(loudest, 1.0f);
        EXPECT_GT(loudest, 0.8f);
    }
    // A slice that is not a whole number of frames still gets its last frame.
    Fixture f(2);
    std::vector<float> odd(7, -9.0f);
    f.mix.block(odd);
    for (float s : odd) EXPECT_NE(s, -9.0f);
}

}  // namespace
}  // namespace client::audio
