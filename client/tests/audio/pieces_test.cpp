// The small mixes beside the car: menu blips, cannon booms and ball hits,
// flipper snaps and bumper pops, by their voices and their output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/audio/blip.hpp"
#include "client/audio/boom.hpp"
#include "client/audio/bumper.hpp"
#include "client/audio/flipper.hpp"
#include "client/audio/mix.hpp"

namespace client::audio {
namespace {

constexpr float piece_rate = 48000.0f;

TEST(PieceVoices, AFollowedDecayMatchesTheLibrary) {
    // A decay followed frame by frame ends where exp puts it: at −40 dB after
    // its length, even over the longest part (a 1.9 s rumble).
    for (const float length : {48.0f, 1344.0f, 91200.0f}) {
        float env = 1;
        const float step = piece::decay_step(length);
        for (int n = 0; n < static_cast<int>(length); ++n) env *= step;
        EXPECT_NEAR(env / piece::decay_over(length, length), 1.0f, 2e-3f) << length;
    }
}

TEST(PieceVoices, TheRampIsTheQuotientItSkips) {
    // Bit for bit min(age / length, 1), through the end of the ramp, a
    // length whose quotient rounds up to 1 a frame early, and a NaN knob.
    const float odd = 3.0f * (1.0f + 0x1p-23f);
    for (const float length : {1.0f, 48.0f, 1344.0f, odd, NAN}) {
        for (float age = 0; age < 1400.0f; age += 1.0f) {
            const float expected = std::min(age / length, 1.0f);
            const float got = piece::ramp(age, length);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << age;
            else
                ASSERT_EQ(got, expected) << age << " of " << length;
        }
    }
}

TEST(PieceVoices, TheQuickTanhStaysWithinAMillionthOfTheLibrary) {
    // The drive can take a sum anywhere: swept over −30..30, where tanh goes
    // from −1 to 1, then the ends of the floats.
    float worst = 0, worst_at = 0;
    constexpr int steps = 600000;
    for (int i = -steps; i <= steps; ++i) {
        const float x = 30.0f * static_cast<float>(i) / steps;
        const float error = std::fabs(piece::quick_tanh(x) - std::tanh(x));
        if (!(error <= worst)) worst = error, worst_at = x;
    }
    EXPECT_LE(worst, 1e-6f) << "at " << worst_at;

    struct Case {
        float x, tanh;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{INFINITY, 1.0f}, Case{-INFINITY, -1.0f}, Case{3.4e38f, 1.0f},
                         Case{-3.4e38f, -1.0f}, Case{1e-30f, 0.0f}, Case{88.7f, 1.0f}})
        EXPECT_NEAR(piece::quick_tanh(c.x), c.tanh, 1e-6f) << c.x;
    EXPECT_EQ(piece::quick_tanh(0.0f), 0.0f) << "silence stays silent";
    EXPECT_TRUE(std::isnan(piece::quick_tanh(NAN)));
}

TEST(MenuBlips, VoiceLimitSilentMenuAndTheFallingMoveTone) {
    auto [link, mix] = blip::make_mix(piece_rate);
    const SoundTune stock;
    for (auto s :
         {blip::MenuSound::Select, blip::MenuSound::Back, blip::MenuSound::Move, blip::MenuSound::Move})
        (void)link.send(s);
    mix.begin_block(stock, 1.0f);
    for (int i = 0; i < 10; ++i) mix.frame();
    (void)link.send(blip::MenuSound::Back);
    mix.begin_block(stock, 1.0f);
    ASSERT_EQ(mix.voices().size(), 4u);
    EXPECT_EQ(mix.voices()[0].hz, stock.menu_back_hz) << "the oldest, the Select blip, is gone";
    EXPECT_EQ(mix.voices()[3].age, 0.0f);
    EXPECT_EQ(mix.voices()[3].phase, 0.0f);
    EXPECT_EQ(mix.voices()[2].age, 10.0f);

    // A silent menu drops its keys at the block: none plays later either.
    for (auto [menu, master] : {std::pair{0.0f, 1.0f}, std::pair{0.35f, 0.0f}}) {
        auto [l, m] = blip::make_mix(piece_rate);
        SoundTune quiet;
        quiet.menu_level = menu;
        (void)l.send(blip::MenuSound::Select);
        m.begin_block(quiet, master);
        EXPECT_TRUE(m.voices().empty());
        m.begin_block(stock, 1.0f);
        EXPECT_TRUE(m.voices().empty());
        EXPECT_EQ(m.frame(), 0.0f);
    }

    // A Move blip: 28 ms is 1344 frames, its envelope ends at −40 dB and its
    // pitch falls 12 % over it (fewer zero crossings than a steady tone).
    auto [l, m] = blip::make_mix(piece_rate);
    (void)l.send(blip::MenuSound::Move);
    m.begin_block(stock, 1.0f);
    ASSERT_NEAR(m.voices()[0].length, 1344.0f, 0.01f);
    std::vector<float> out;
    while (!m.voices().empty() && out.size() < 5000) out.push_back(m.frame());
    ASSERT_NEAR(static_cast<double>(out.size()), 1344.0, 1.0);
    EXPECT_EQ(m.frame(), 0.0f);
    const float scale = stock.menu_move_level * stock.menu_level;
    const float attack = 1.5f * 0.001f * piece_rate;
    float end_peak = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float env = std::exp(-4.6f * static_cast<float>(n) / 1344.0f) *
                          std::min(static_cast<float>(n) / attack, 1.0f);
        ASSERT_LE(std::fabs(out[n]), env * scale * 1.0001f + 1e-7f) << n;
        if (n >= 1320) end_peak = std::max(end_peak, std::fabs(out[n]));
    }
    EXPECT_NEAR(end_peak / scale, 0.0105f, 0.001f);
    int crossings = 0;
    for (std::size_t n = 1; n < out.size(); ++n)
        if ((out[n - 1] < 0) != (out[n] < 0)) ++crossings;
    // 1760 Hz falling to 1548.8 Hz: 46.3 cycles; held it would be 49.3.
    EXPECT_NEAR(crossings, 93, 2);
}

TEST(CannonBooms, GainsLimitsAndTheClearedHighPass) {
    const SoundTune stock;
    auto [link, mix] = boom::make_mix(piece_rate);
    (void)link.send(boom::Sent::shot(1.7f, 0.0f));
    (void)link.send(boom::Sent::shot(0.0f, 0.0f));
    (void)link.send(boom::Sent::hit(1.0f, 0.0f, 0.0f));
    mix.begin_block(stock, 1.0f);
    ASSERT_EQ(mix.cannons().size(), 1u);
    EXPECT_EQ(mix.cannons()[0].gain, 1.0f);
    EXPECT_TRUE(mix.balls().empty()) << "a ball hit with nearness 0 makes no voice";
    EXPECT_EQ(mix.cannons()[0].seed, 0x85EBCA6Bu * 747796405u + 2891336453u);

    // Nine ball hits: the oldest ball goes, the cannon stays.
    for (int i = 0; i < 9; ++i)
        (void)link.send(boom::Sent::hit(0.1f * static_cast<float>(i + 1), 1.0f, 0.0f));
    mix.begin_block(stock, 1.0f);
    ASSERT_EQ(mix.balls().size(), 8u);
    EXPECT_EQ(mix.cannons().size(), 1u);
    EXPECT_NEAR(mix.balls()[0].gain, 0.2f * stock.ball_hit_level / stock.cannon_level, 1e-6f);

    // Played out: finite, heard, and the high-pass cleared with the last shot.
    double energy = 0;
    int frames = 0;
    while ((!mix.cannons().empty() || !mix.balls().empty()) && frames < 200000) {
        const auto f = mix.frame();
        ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
        ASSERT_LE(std::fabs(f.left), 8.0f);
        energy += static_cast<double>(f.left) * f.left;
        ++frames;
    }
    EXPECT_LT(frames, 200000);
    EXPECT_NEAR(frames, 91200, 1) << "the rumble is the longest part, 1.9 s";
    EXPECT_GT(energy, 1.0);
    for (float v : mix.high_pass()) EXPECT_EQ(v, 0.0f);
    const auto silent = mix.frame();
    EXPECT_EQ(silent.left, 0.0f);
    EXPECT_EQ(silent.right, 0.0f);
}

TEST(FlipperSnaps, LimitDroppedSnapsAndPan) {
    const SoundTune stock;
    auto [link, mix] = flipper::make_mix(piece_rate);
    (void)link.send(flipper::Snap{0.0f, 0.0f});
    for (int i = 0; i < 5; ++i) (void)link.send(flipper::Snap{2.0f, -1.0f});
    mix.begin_block(stock, 1.0f);
    ASSERT_EQ(mix.voices().size(), 4u);
    EXPECT_EQ(mix.voices()[0].gain, 1.0f);
    EXPECT_EQ(mix.voices()[0].left, 1.0f);
    EXPECT_EQ(mix.voices()[0].right, 0.0f);
    double energy = 0;
    for (int i = 0; i < 4800; ++i) {
        const auto f = mix.frame();
        ASSERT_TRUE(std::isfinite(f.left));
        EXPECT_EQ(f.right, 0.0f);
        energy += static_cast<double>(f.left) * f.left;
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_TRUE(mix.voices().empty()) << "a snap lasts its longest part, 55 ms";
}

TEST(BumperPops, GainLengthLimitAndPan) {
    const SoundTune stock;
    struct Row {
        float speed, distance, pan;
        float gain, left, right, thock_frames;
    };
    const float half = std::cos(0.7853982f);
    const Row rows[] = {
        {1.0f, 4.0f, -1.0f, 0.35f, 1.0f, 0.0f, 3360.0f},
        {0.2f, 49.0f, 0.0f, 0.35f * std::pow(0.5f, 1.5f), half, half, 3360.0f},
        {25.0f, 0.0f, 1.0f, 1.0f, std::cos(2 * 0.7853982f), 1.0f, 1.6f * 70.0f * 48.0f},
    };
    for (const auto& r : rows) {
        auto [link, mix] = bumper::make_mix(piece_rate);
        link.play({bumper::pop_strength(r.speed, stock), bumper::heard_level(r.distance), r.pan});
        mix.begin_block(stock, 1.0f);
        ASSERT_EQ(mix.voices().size(), 1u);
        const auto& v = mix.voices()[0];
        EXPECT_NEAR(v.gain, r.gain, 1e-5f) << r.speed;
        EXPECT_NEAR(v.left, r.left, 1e-6f);
        EXPECT_NEAR(v.right, r.right, 1e-6f);
        EXPECT_NEAR(v.thock_length, r.thock_frames, 0.01f);
        // 12 ms of delay and a 420 ms ding: 432 ms.
        int frames = 0;
        while (!mix.voices().empty() && frames < 100000) {
            const auto f = mix.frame();
            ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
            ASSERT_LE(std::fabs(f.left) + std::fabs(f.right), 4.0f);
            ++frames;
        }
        EXPECT_NEAR(frames, 20736, 1);
    }

    // From 90 m on a pop is silent and dropped; seven in one block sound six,
    // the last six.
    auto [link, mix] = bumper::make_mix(piece_rate);
    link.play({1.0f, bumper::heard_level(90.0f), 0.0f});
    mix.begin_block(stock, 1.0f);
    EXPECT_TRUE(mix.voices().empty());
    for (int i = 0; i < 7; ++i) link.play({0.5f, 1.0f, 0.0f});
    mix.begin_block(stock, 1.0f);
    ASSERT_EQ(mix.voices().size(), 6u);
    std::uint32_t seed = bumper::BumperMix::first_seed;
    piece::next_seed(seed);
    EXPECT_EQ(mix.voices()[0].noise, piece::next_seed(seed)) << "the first pop's voice is gone";
}

TEST(PieceMixes, TheOutputMixPlaysWhatTheLinksSend) {
    auto shared = std::make_shared<SharedParams>();
    MixState mix(shared, 2, piece_rate, [](std::string) {});
    std::vector<float> out(2 * 512);
    mix.block(out);
    for (float s : out) EXPECT_EQ(s, 0.0f);
    (void)mix.links().blips.send(blip::MenuSound::Select);
    mix.links().bumpers.play({1.0f, 1.0f, 1.0f});
    mix.block(out);
    double left = 0, right = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) left += std::fabs(out[i]), right += std::fabs(out[i + 1]);
    EXPECT_GT(left, 1.0) << "the blip is on both channels";
    EXPECT_GT(right, left) << "the pop is on the right";
}

}  // namespace
}  // namespace client::audio
