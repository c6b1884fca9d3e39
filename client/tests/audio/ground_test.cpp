// The car's sounds beside the engine, heard by their numbers: tyre envelopes
// and the squeal's pitch in a real spectrum, the wind's growth with speed and
// its fade after the finish, landings, knocks, and silence at rest.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "client/audio/synth/ground.hpp"
#include "client/audio/synth/synth.hpp"
#include "client/tests/audio/spectrum.hpp"

namespace client::audio {
namespace {

using namespace audio::synth;
constexpr float ground_rate = 48000.0f;

// Runs the sources `frames` samples with one record, its events taken once.
std::vector<float> run_ground(GroundSources& g, AudioParams p, const GroundDrive& d, std::size_t frames,
                              bool wind = false) {
    g.take_events(p);
    p.clear_events();
    std::vector<float> out(frames);
    for (auto& s : out) {
        const auto o = g.sample(p, d);
        s = wind ? o.wind : o.rest;
    }
    return out;
}

double ground_rms(const std::vector<float>& x, std::size_t from = 0) {
    double e = 0;
    for (std::size_t i = from; i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
    return std::sqrt(e / static_cast<double>(x.size() - from));
}

TEST(GroundSounds, AtRestEverySourceIsSilentAndDrawsOnlyWhereItRuns) {
    GroundSources g(ground_rate);
    const auto out = run_ground(g, AudioParams{}, {}, 48000);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    const auto wind = run_ground(g, AudioParams{}, {}, 4800, true);
    for (float s : wind) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(g.air().gain, 0.0f) << "no wind at a standstill";

    // Wind, rumble and the impact resonator draw every sample; a resting
    // tyre draws nothing, so the noise stream is the same with and without it.
    GroundSources a(ground_rate), b(ground_rate);
    AudioParams up;
    up.squeal = 0.0f;
    run_ground(a, up, {}, 100);
    run_ground(b, AudioParams{}, {}, 100);
    EXPECT_EQ(a.noise_state(), b.noise_state());
    up.squeal = 1.0f;
    GroundSources c(ground_rate);
    run_ground(c, up, {}, 100);
    EXPECT_NE(c.noise_state(), b.noise_state());
}

TEST(GroundSounds, SquealEnvelopePitchHarmonicsAndSlip) {
    // A steady half squeal reaches 0.5 × (1 − e⁻¹) in 50 ms: the ground_rate is the
    // knob in per second, not 2π times it.
    {
        GroundSources g(ground_rate);
        AudioParams p;
        p.squeal = 0.5f;
        run_ground(g, p, {}, 2400);
        EXPECT_NEAR(g.squeal_env(), 0.316f, 0.001f);
    }
    const auto heard = [](float slip, float harmonic) {
        GroundSources g(ground_rate);
        SoundTune tune;
        tune.squeal_harmonic = harmonic;
        g.retune(tune);
        AudioParams p;
        p.squeal = 1.0f;
        p.tune = tune;
        return run_ground(g, p, GroundDrive{0, 0, slip}, 48000);
    };
    const auto spectrum_of = [](const std::vector<float>& out) {
        return testing::spectrum(std::vector<float>(out.end() - 32768, out.end()));
    };
    // The note rises with slip by `squeal_rise` and stops rising at 12 m/s.
    struct Row {
        float slip;
        double lo, hi;  // where the strongest bin lies
    };
    const Row rows[] = {{0.0f, 880, 950}, {6.0f, 880, 990}, {12.0f, 880, 1030}, {30.0f, 880, 1030}};
    for (const auto& r : rows) {
        const auto out = heard(r.slip, 0.5f);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        const double peak = testing::strongest(spectrum_of(out), ground_rate, 200, 6000);
        EXPECT_GE(peak, r.lo) << "slip " << r.slip;
        EXPECT_LE(peak, r.hi) << "slip " << r.slip;
    }
    // Harmonic 0 leaves the fundamental band alone: the same noise gives the
    // same fundamental, and the second harmonic falls away.
    const auto with = spectrum_of(heard(0.0f, 0.5f));
    const auto without = spectrum_of(heard(0.0f, 0.0f));
    const double f = testing::strongest(without, ground_rate, 200, 6000);
    EXPECT_NEAR(
        testing::level_near(without, ground_rate, f, 0.03) / testing::level_near(with, ground_rate, f, 0.03),
        1.0, 0.15);
    EXPECT_LT(testing::level_near(without, ground_rate, 2 * f, 0.03),
              0.5 * testing::level_near(with, ground_rate, 2 * f, 0.03));
    // At full slip the band is twice as wide and √0.5 quieter: about as loud.
    const double still = ground_rms(heard(0.0f, 0.5f), 24000),
                 sliding = ground_rms(heard(12.0f, 0.5f), 24000);
    EXPECT_GT(still, 0.02);
    EXPECT_NEAR(sliding / still, 1.0, 0.35);
}

TEST(GroundSounds, GroundSourcesRiseWithTheirShare) {
    // Each ground share from nothing to full: louder at full, and finite.
    struct Row {
        const char* name;
        float AudioParams::*share;
        float speed;
    };
    const Row rows[] = {{"scrape", &AudioParams::scrape, 10},     {"wash", &AudioParams::wash, 10},
                        {"ski hiss", &AudioParams::ski_hiss, 10}, {"grind", &AudioParams::ski_grind, 10},
                        {"mud", &AudioParams::mud, 10},           {"rumble", &AudioParams::rumble, 10}};
    for (const auto& r : rows) {
        double previous = -1;
        for (float share : {0.0f, 0.3f, 1.0f}) {
            GroundSources g(ground_rate);
            AudioParams p;
            p.*r.share = share;
            const auto out =
                run_ground(g, p, GroundDrive{r.speed, r.share == &AudioParams::rumble ? share : 0, 0}, 24000);
            const double level = ground_rms(out, 12000);
            for (float s : out) ASSERT_TRUE(std::isfinite(s)) << r.name;
            if (share == 0.0f) {
                EXPECT_EQ(level, 0.0) << r.name;
            }
            EXPECT_GT(level, previous) << r.name << " at " << share;
            EXPECT_LT(level, 1.0) << r.name;
            previous = level;
        }
    }
    // Mud at a standstill: no squelch starts, only the bed remains.
    GroundSources still(ground_rate), moving(ground_rate);
    AudioParams p;
    p.mud = 1.0f;
    const double bed = ground_rms(run_ground(still, p, GroundDrive{0, 0, 0}, 48000), 24000);
    const double squelch = ground_rms(run_ground(moving, p, GroundDrive{10, 0, 0}, 48000), 24000);
    EXPECT_GT(bed, 0.0);
    EXPECT_GT(squelch, 1.5 * bed);
}

TEST(GroundSounds, WindGrowsWithSpeedStopsAtTheTopAndFadesAfterTheFinish) {
    const SoundTune k;
    float previous = 0, previous_cut = 0;
    EXPECT_EQ(AirShape::at(k, 5.0f, ground_rate).gain, 0.0f) << "below the lull the town law is calm";
    for (float v : {10.0f, 20.0f, 40.0f, 60.0f, 80.0f, 94.4f}) {
        const auto s = AirShape::at(k, v, ground_rate);
        EXPECT_GT(s.gain, previous) << v;
        EXPECT_GE(s.cutoff, previous_cut) << v;
        previous = s.gain, previous_cut = s.cutoff;
    }
    const auto top = AirShape::at(k, 94.4f, ground_rate);
    for (float v : {120.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto s = AirShape::at(k, v, ground_rate);
        EXPECT_EQ(s.gain, top.gain) << v;
        EXPECT_EQ(s.cutoff, top.cutoff) << v;
    }
    EXPECT_EQ(AirShape::at(k, 0.0f, ground_rate).gain, 0.0f);
    EXPECT_EQ(AirShape::at(k, -3.0f, ground_rate).gain, 0.0f);

    // The lift switched off by its range is 0 dB: below the lift both agree.
    SoundTune flat;
    flat.wind_lift_to_ms = flat.wind_lift_from_ms;
    EXPECT_FLOAT_EQ(AirShape::at(flat, 90.0f, ground_rate).gain * std::pow(10.0f, 7.5f / 20.0f),
                    AirShape::at(k, 90.0f, ground_rate).gain);

    // Heard: louder at 60 m/s than at 20; after the finish the gate falls to
    // e⁻¹ in a quarter second and comes back at the same ground_rate.
    GroundSources slow(ground_rate), fast(ground_rate);
    const double at20 = ground_rms(run_ground(slow, AudioParams{}, GroundDrive{20, 0, 0}, 24000, true), 4800);
    const double at60 = ground_rms(run_ground(fast, AudioParams{}, GroundDrive{60, 0, 0}, 24000, true), 4800);
    EXPECT_GT(at20, 0.0);
    EXPECT_GT(at60, 2.0 * at20);
    AudioParams done;
    done.finished = true;
    run_ground(fast, done, GroundDrive{60, 0, 0}, 12000, true);
    EXPECT_NEAR(fast.finish_gate(), std::exp(-1.0f), 0.001f);
    run_ground(fast, AudioParams{}, GroundDrive{60, 0, 0}, 12000, true);
    EXPECT_NEAR(fast.finish_gate(), 1.0f - (1.0f - std::exp(-1.0f)) * std::exp(-1.0f), 0.001f);

    // The wind rises at once with the speed and dies away slowly.
    GroundSources g(ground_rate);
    run_ground(g, AudioParams{}, GroundDrive{50, 0, 0}, 1, true);
    EXPECT_EQ(g.wind_speed(), 50.0f);
    run_ground(g, AudioParams{}, GroundDrive{0, 0, 0}, 15840, true);
    EXPECT_NEAR(g.wind_speed(), 50.0f * std::exp(-1.0f), 0.05f);
}

TEST(GroundSounds, LandingsImpactsAndKnocks) {
    GroundSources g(ground_rate);
    AudioParams first;
    first.landing = 1.0f;
    first.landing_sing = 1.0f;
    const auto heard = run_ground(g, first, {}, 14400);  // 0.3 s
    EXPECT_GT(ground_rms(std::vector<float>(heard.begin(), heard.begin() + 4800)), 0.001);
    EXPECT_NEAR(g.landing_timer(), 0.2f, 0.001f);
    EXPECT_EQ(g.push_amplitude(), 0.0f) << "the push is one 4 ms raised cosine";
    const float decayed = g.slap_level();
    AudioParams second;
    second.landing = 0.5f;
    run_ground(g, second, {}, 0);
    EXPECT_EQ(g.landing_timer(), 0.5f);
    EXPECT_EQ(g.push_time(), 0.0f);
    EXPECT_EQ(g.push_amplitude(), 0.5f);
    EXPECT_EQ(g.slap_level(), std::max(decayed, 0.25f * 0.5f + 0.0f));
    run_ground(g, AudioParams{}, {}, 24100);
    EXPECT_LE(g.landing_timer(), 0.0f);
    const auto after = run_ground(g, AudioParams{}, {}, 100);
    for (float s : after) EXPECT_EQ(s, 0.0f) << "a landing lasts 0.5 s";

    // A NaN landing strength changes no maximum.
    AudioParams nan;
    nan.landing = std::numeric_limits<float>::quiet_NaN();
    GroundSources h(ground_rate);
    run_ground(h, nan, {}, 0);
    EXPECT_EQ(h.landing_timer(), 0.0f) << "a NaN is not above 0";

    // Knocks and impacts add up to 1 at most over consecutive blocks.
    GroundSources k(ground_rate);
    AudioParams knock;
    knock.knock = 0.6f;
    knock.impact = 0.7f;
    run_ground(k, knock, {}, 1);
    run_ground(k, knock, {}, 0);
    EXPECT_EQ(k.knock_env(), 1.0f);
    EXPECT_EQ(k.impact_env(), 1.0f);
    const auto bang = run_ground(k, AudioParams{}, {}, 9600);
    for (float s : bang) ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(ground_rms(bang), 0.01);
}

TEST(GroundSounds, TheSynthesizerPutsThemOnItsBusesUnclipped) {
    // Every source at full while the car stands and the engine is off: the
    // output is finite and each bus stays under the soft clip's bound.
    Synth s(ground_rate);
    AudioParams p;
    p.squeal = p.scrape = p.rumble = p.wash = p.ski_hiss = p.ski_edge = p.ski_grind = p.mud = 1.0f;
    p.speed = 90.0f;
    p.slip_speed = 20.0f;
    p.impact = p.landing = p.knock = 1.0f;
    auto out = testing::drive(s, p, 48000);
    double e = 0;
    for (float x : out) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LT(std::fabs(x), 3.0f / 0.6f);
        e += static_cast<double>(x) * x;
    }
    EXPECT_GT(std::sqrt(e / 48000.0), 0.01);
    EXPECT_GT(s.levels.wind_energy, 0.0);

    // Far away (car_near 0) nothing of them is heard.
    Synth far(ground_rate);
    p.car_near = 0.0f;
    p.rpm = 0;
    out = testing::drive(far, p, 9600);
    EXPECT_EQ(far.levels.wind_energy, 0.0);
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace client::audio
