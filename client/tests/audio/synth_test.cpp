// The synthesizer heard by its numbers: its building blocks by table, the
// engine's pitch following the revs in a real spectrum, determinism, and
// silence at standstill.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "client/audio/synth/blocks.hpp"
#include "client/audio/synth/engine_voice.hpp"
#include "client/audio/synth/synth.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/tests/audio/spectrum.hpp"

namespace client::audio {
namespace {

using namespace audio::synth;

TEST(AudioBlocks, NoiseChamberlinLimiterAndFiltersByTable) {
    Noise n{1};
    EXPECT_EQ(n.next_state(), 270369u);

    // At a quarter of the rate the resonator's coefficient is held at 1.2 and
    // its states stay within ±8 even driven hard.
    Resonator r{12000.0f, 0.3f};
    Noise drive{0x12345678};
    float widest = 0;
    for (int i = 0; i < 48000; ++i) {
        r.step(100.0f * drive.draw(), 48000.0f);
        widest = std::max({widest, std::fabs(r.low), std::fabs(r.band)});
    }
    EXPECT_LE(widest, 8.0f);
    EXPECT_GT(widest, 1.0f);

    struct Row {
        float in, out;
    };
    for (const Row row : {Row{0.9f, 0.8924f}, Row{2.0f, 0.99999756f}, Row{5.0f, 1.0f}, Row{0.5f, 0.5f}}) {
        EXPECT_NEAR(limit(row.in), row.out, 1e-4f) << row.in;
        EXPECT_NEAR(limit(-row.in), -row.out, 1e-4f) << row.in;
    }
    EXPECT_EQ(limit(5.0f), 1.0f);
    EXPECT_NEAR(limit(2.0f), 0.99999756f, 2e-7f);

    Svf svf;
    svf.set(1000, 0.707f, 48000);
    EXPECT_EQ(svf.k, k_butterworth);
    for (int i = 0; i < 48000; ++i) svf.step(1.0f);
    EXPECT_NEAR(svf.low, 1.0f, 1e-5f);
    EXPECT_NEAR(svf.band, 0.0f, 1e-5f);
    EXPECT_NEAR(svf.high, 0.0f, 1e-5f);

    PeakingEq eq;
    eq.set(1100, 0.0f, 1.4f, 48000);
    EXPECT_EQ(eq.b0, 1.0f);
    for (float x : {0.3f, -0.7f, 0.2f}) EXPECT_NEAR(eq.step(x), x, 1e-6f);

    EXPECT_EQ(soft_clip(1.0f), 0.625f);
    EXPECT_EQ(soft_clip(-1.0f), -0.625f);
}

TEST(SoundTune, StockValuesAndFieldComparison) {
    const SoundTune stock;
    EXPECT_EQ(stock.squeal_hz, 880.0f);
    EXPECT_EQ(stock.gear_whine, 0.05f);
    EXPECT_EQ(stock.model_lp_hz, 8000.0f);
    EXPECT_EQ(stock.crack_mix, 0.0f);
    EXPECT_EQ(stock.flipper_drive, 1.6f);
    EXPECT_EQ(stock.surface_sing[2], 0.9f);
    EXPECT_EQ(stock.surface_scrape[14], 0.3f);
    EXPECT_EQ(stock.water_sing, 0.04f);
    EXPECT_EQ(stock.water_scrape, 0.12f);
    EXPECT_FALSE(stock != SoundTune{});

    SoundTune changed = stock;
    changed.source_db[127] = 1.0f;
    EXPECT_TRUE(changed != stock);
    SoundTune nan = stock;
    nan.tailpipe_m = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(nan != nan) << "a NaN is a change, even against itself";
}

TEST(EngineVoice, FiringPositionCrossings) {
    struct Row {
        float prev, p, x;
        bool crossed;
    };
    for (const Row row :
         {Row{0.98f, 0.07f, 0.05f, true}, Row{0.98f, 0.07f, 0.55f, false}, Row{0.50f, 0.55f, 0.55f, true},
          Row{0.55f, 0.60f, 0.55f, false}, Row{0.98f, 0.07f, 0.99f, true}, Row{0.10f, 0.20f, 0.05f, false}})
        EXPECT_EQ(EngineVoice::crossed(row.prev, row.p, row.x), row.crossed)
            << row.prev << " → " << row.p << " over " << row.x;
}

TEST(EngineVoice, PipeKnobsRebuildThePipesOthersDoNot) {
    const float fs = 48000;
    SoundTune tune;
    EngineVoice voice(625341585u, tune, fs);
    EXPECT_EQ(voice.tail_samples(), pipe_samples(1.4f, 420.0f, fs));
    EXPECT_EQ(voice.tail_samples(), 320u);
    const VoiceInput in{6000, 0.8f, 0.8f, 0, 2300, 20000, false, false};
    for (int i = 0; i < 4800; ++i) voice.sample(in, tune, fs);
    bool ringing = false;
    for (int i = 0; i < 400 && !ringing; ++i) {
        voice.sample(in, tune, fs);
        ringing = voice.tail_first() != 0;
    }
    ASSERT_TRUE(ringing);

    tune.junction = 0.4f;
    voice.retune(tune, fs);
    EXPECT_NE(voice.tail_first(), 0.0f) << "the junction leaves the pipes ringing";

    tune.tailpipe_m = 2.0f;
    voice.retune(tune, fs);
    EXPECT_EQ(voice.tail_first(), 0.0f) << "a new tail pipe starts silent";
    EXPECT_EQ(voice.tail_samples(), pipe_samples(2.0f, 420.0f, fs));

    // The longest tail the knobs allow fits the storage made at the start.
    const float* storage = voice.tail_storage();
    tune.tailpipe_m = 4.0f;
    tune.exhaust_c = 300.0f;
    voice.retune(tune, fs);
    EXPECT_EQ(voice.tail_storage(), storage);
    EXPECT_EQ(voice.tail_samples(), pipe_samples(4.0f, 300.0f, fs));
}

// The spectrum of one second at a steady speed, after a second to settle.
std::vector<double> heard_at(float rpm) {
    Synth synth(48000);
    const auto p = testing::steady(rpm, 0.8f);
    testing::drive(synth, p, 48000);
    return testing::spectrum(testing::drive(synth, p, 65536));
}

TEST(Synth, PitchFollowsTheRevsWithHalfOrders) {
    struct Row {
        float rpm;
        double firing_hz;
    };
    for (const Row row : {Row{6000, 250.0}, Row{3000, 125.0}}) {
        const auto mag = heard_at(row.rpm);
        const double floor = testing::floor_between(mag, 48000, 40, 3000);
        const double firing = testing::level_near(mag, 48000, row.firing_hz, 0.02);
        const double half = testing::level_near(mag, 48000, row.firing_hz / 2, 0.02);
        const double second = testing::level_near(mag, 48000, 2 * row.firing_hz, 0.02);
        EXPECT_GT(firing, 10 * floor) << row.rpm << " rpm: the firing order stands out";
        EXPECT_GT(second, 5 * floor) << row.rpm << " rpm: and its second order";
        EXPECT_GT(half, 3 * floor) << row.rpm << " rpm: with the half order of the two banks";
        const double peak = testing::strongest(mag, 48000, 0.8 * row.firing_hz, 1.2 * row.firing_hz);
        EXPECT_NEAR(peak, row.firing_hz, 0.02 * row.firing_hz) << row.rpm << " rpm";
    }
}

TEST(Synth, EqualInputsGiveBitEqualStreams) {
    Synth a(48000), b(48000);
    auto p = testing::steady(5200, 1.0f);
    p.remote_rpm = {4000, 7000, 0};
    p.remote_near = {0.6f, 0.2f, 0};
    const auto x = testing::drive(a, p, 24000);
    const auto y = testing::drive(b, p, 24000);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(y[i])) << i;
    double energy = 0;
    for (float s : x) energy += static_cast<double>(s) * s;
    EXPECT_GT(energy / static_cast<double>(x.size()), 1e-4) << "the engine is heard, not silence";
}

TEST(Synth, StandstillFallsSilent) {
    Synth synth(48000);
    testing::drive(synth, testing::steady(4000, 0.5f), 24000);
    AudioParams off;
    off.master = 1.0f;
    const auto out = testing::drive(synth, off, 48000 * 2);
    for (float s : out) ASSERT_FALSE(std::isnan(s));
    EXPECT_EQ(synth.last_old(), 0.0f);
    EXPECT_EQ(synth.last_new(), 0.0f);
    EXPECT_EQ(synth.last_turbo(), 0.0f);
    for (std::size_t i = 48000; i < out.size(); ++i) ASSERT_LT(std::fabs(out[i]), 1e-6f) << i;
    // Asleep, the voice draws nothing and its clock stands still.
    const auto state = synth.voice().noise_state();
    const auto phase = synth.voice().phase();
    testing::drive(synth, off, 512);
    EXPECT_EQ(synth.voice().noise_state(), state);
    EXPECT_EQ(synth.voice().phase(), phase);
}

TEST(Synth, TurboSpoolsUnderThrottleAndVentsOnLift) {
    Synth synth(48000);
    testing::drive(synth, testing::steady(15000, 1.0f), 48000 * 2);
    EXPECT_GT(synth.spool(), 0.5f);
    EXPECT_GT(synth.boost(), 0.25f);
    auto lift = testing::steady(15000, 0.0f);
    testing::drive(synth, lift, 4800);
    const float after = synth.boost();
    testing::drive(synth, lift, 4800);
    EXPECT_LT(synth.boost(), after) << "the pressure bleeds off while venting";
}

}  // namespace
}  // namespace client::audio
