// The ambience voices by table: every kind repeats itself from the same seed
// and differs from another; events are silent until started and end; the
// calibration measures the windows its rows ask for and lands a row on its
// level; and the kinds with a shape the game relies on (rain's drop rate, the
// clock's tick and tock, the siren's wail, the hoot's pair, the bell's
// strikes, the drip's ring, the wind's centre) keep it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "client/audio/ambience/voices.hpp"

namespace client::audio::ambience::voices_tests {
namespace {

std::vector<float> render(Gen& gen, std::size_t n) {
    std::vector<float> out(n);
    for (auto& x : out) x = gen.sample();
    return out;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float most = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) most = std::max(most, std::fabs(x[i]));
    return most;
}

// Upward zero crossings per second between two sample indices.
double crossing_hz(const std::vector<float>& x, std::size_t from, std::size_t to, float rate) {
    std::size_t first = 0, last = 0, count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2) return 0;
    return static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

// Starts of bursts: samples louder than `threshold` after `quiet` quiet samples.
std::vector<std::size_t> onsets(const std::vector<float>& x, float threshold, std::size_t quiet) {
    std::vector<std::size_t> at;
    std::size_t since = quiet;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            if (since >= quiet) at.push_back(i);
            since = 0;
        } else {
            ++since;
        }
    }
    return at;
}

VoiceParams params(float level_db, float low, float high, float pitch, float rate_hz, float length) {
    VoiceParams v;
    v.level_db = level_db;
    v.low_hz = low;
    v.high_hz = high;
    v.pitch_hz = pitch;
    v.rate_hz = rate_hz;
    v.length_secs = length;
    return v;
}

// A row that suits every kind: a band, a pitch, a rate and a length.
const VoiceParams any_row = params(-30, 200, 3000, 300, 2, 1.5f);

TEST(AmbienceVoices, EveryKindRepeatsItselfFromItsSeedAndDiffersFromAnother) {
    constexpr float rate = 16000;
    for (std::size_t k = 0; k < tables::synth_count; ++k) {
        const auto kind = static_cast<Synth>(k);
        SCOPED_TRACE(fmt::format("kind {}", tables::name(kind)));
        auto one = generator(kind, any_row, 77, false, rate);
        auto two = generator(kind, any_row, 77, false, rate);
        auto other = generator(kind, any_row, 78, false, rate);
        ASSERT_TRUE(one && two && other);
        for (Gen* gen : {one.get(), two.get(), other.get()}) {
            gen->prime();
            gen->start();
        }
        const auto a = render(*one, 16000), b = render(*two, 16000), c = render(*other, 16000);
        EXPECT_EQ(a, b);
        EXPECT_GT(rms(a, 0, a.size()), 1e-4) << "the kind makes sound once started";
        // Only the kinds that draw nothing once primed sound the same from
        // every seed (the clock's first wait is its only draw).
        const bool drawless = kind == Synth::clock || kind == Synth::siren || kind == Synth::beeper ||
                              kind == Synth::hoot || kind == Synth::horn || kind == Synth::drip;
        if (!drawless) {
            EXPECT_NE(a, c) << "another seed gives other samples";
        }
    }
}

TEST(AmbienceVoices, EventKindsAreSilentAndNotSoundingUntilStarted) {
    constexpr float rate = 16000;
    for (std::size_t k = static_cast<std::size_t>(Synth::siren); k < tables::synth_count; ++k) {
        const auto kind = static_cast<Synth>(k);
        SCOPED_TRACE(fmt::format("kind {}", tables::name(kind)));
        auto gen = generator(kind, any_row, 5, true, rate);
        EXPECT_FALSE(gen->sounding());
        EXPECT_EQ(peak(render(*gen, 4000), 0, 4000), 0.0f);
        EXPECT_FALSE(gen->sounding());
        gen->start();
        EXPECT_TRUE(gen->sounding());
        // Each dies away within its length and a few seconds of ringing.
        std::size_t n = 0;
        while (gen->sounding() && n < static_cast<std::size_t>(8 * rate)) {
            gen->sample();
            ++n;
        }
        EXPECT_FALSE(gen->sounding());
        EXPECT_GE(static_cast<float>(n), 0.99f * any_row.length_secs * rate);
    }
}

TEST(AmbienceVoices, AWrappedContinuousKindSwellsOverItsLengthOncePerStart) {
    constexpr float rate = 8000;
    for (const Synth kind : {Synth::wind, Synth::hiss, Synth::hum, Synth::traffic, Synth::surf}) {
        SCOPED_TRACE(fmt::format("kind {}", tables::name(kind)));
        auto gen = generator(kind, any_row, 9, true, rate);
        EXPECT_FALSE(gen->sounding());
        EXPECT_EQ(peak(render(*gen, 2000), 0, 2000), 0.0f);
        gen->start();
        const auto length = static_cast<std::size_t>(any_row.length_secs * rate);
        const auto x = render(*gen, length + 2000);
        EXPECT_EQ(x[0], 0.0f) << "the swell starts from nothing";
        EXPECT_GT(rms(x, length / 4, length / 2), 1e-4);
        EXPECT_EQ(peak(x, length + 1, x.size()), 0.0f) << "nothing after the length";
        EXPECT_FALSE(gen->sounding());
        gen->start();
        EXPECT_TRUE(gen->sounding());
    }
    // Unwrapped, a continuous kind never stops.
    auto steady = generator(Synth::hiss, any_row, 9, false, rate);
    render(*steady, 40000);
    EXPECT_TRUE(steady->sounding());
}

TEST(AmbienceVoices, TheCalibrationMeasuresTheWindowItsRowAsksFor) {
    constexpr float rate = 8000;
    struct Case {
        const char* name;
        float rate_hz, length_secs, window_secs;
    };
    const Case cases[] = {
        {"a slow event-like row measures its length", 0.15f, 6, 6},
        {"a fast row measures the shortest window", 40, 0, 2},
        {"a very slow row measures the longest", 0.05f, 0, 30},
        {"no rate and no length", 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = params(-20, 0, 0, 900, c.rate_hz, c.length_secs);
        auto gen = generator(Synth::clock, row, 12648430, false, rate);
        gen->prime();
        const auto x = render(*gen, static_cast<std::size_t>(c.window_secs * rate));
        const double expected = std::pow(10.0, -20.0 / 20.0) / rms(x, 0, x.size());
        EXPECT_NEAR(calibrate(Synth::clock, row, false, rate), expected, expected * 1e-4);
    }
}

TEST(AmbienceVoices, ACalibratedRowLandsOnItsLevelWithAnySeed) {
    constexpr float rate = 16000;
    struct Case {
        Synth kind;
        VoiceParams row;
    };
    const Case cases[] = {
        {Synth::hiss, params(-24, 300, 4000, 0, 0, 0)},
        {Synth::hiss, params(-40, 0, 800, 0, 0, 0)},
        {Synth::jet, params(-30, 100, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} at {} dB", tables::name(c.kind), c.row.level_db));
        const float gain = calibrate(c.kind, c.row, false, rate);
        auto gen = generator(c.kind, c.row, 4242, false, rate);
        const auto x = render(*gen, static_cast<std::size_t>(4 * rate));
        const double db = 20.0 * std::log10(gain * rms(x, 0, x.size()));
        EXPECT_NEAR(db, c.row.level_db, 0.5);
    }
}

TEST(AmbienceVoices, SilenceCalibratesToTheFloor) {
    // A hoot without a pitch is silent: its gain is the level over 1e-6.
    const auto row = params(-20, 0, 0, 0, 0, 1);
    EXPECT_NEAR(calibrate(Synth::hoot, row, true, 8000), 0.1f / 0.000001f, 1.0f);
}

TEST(AmbienceVoices, TheWindCentresBetweenItsEdgesOrAroundThirtyHzWithout) {
    struct Case {
        float low, high, gust, from, to;
    };
    const Case cases[] = {
        {0, 0, 0, 22.9f, 23.1f},     // 20 × 2^0.2
        {0, 0, 1, 34.7f, 34.9f},     // 20 × 2^0.8
        {0, 0, 0.5f, 23, 35},        //
        {100, 1600, 0, 170, 180},    // 100 × 16^0.2
        {100, 1600, 1, 915, 925},    // 100 × 16^0.8
        {100, 150, 0.5f, 140, 145},  // the top is at least twice the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}..{} Hz at gust {}", c.low, c.high, c.gust));
        const float hz = voices::wind_centre_hz(params(-30, c.low, c.high, 0, 0, 0), c.gust);
        EXPECT_GE(hz, c.from);
        EXPECT_LE(hz, c.to);
    }
}

TEST(AmbienceVoices, RainWithoutARateStillDropsATenthASecond) {
    // A band that closes on the noise leaves only the drops to hear.
    constexpr float rate = 12000;
    auto rain = generator(Synth::rain, params(-30, 7000, 5, 0, 0, 0), 3, false, rate);
    const auto x = render(*rain, static_cast<std::size_t>(1000 * rate));
    const auto drops = onsets(x, 0.05f, static_cast<std::size_t>(0.05f * rate));
    EXPECT_GT(drops.size(), 70u);
    EXPECT_LT(drops.size(), 130u);
}

TEST(AmbienceVoices, TheClockTicksOnceASecondLowerFirst) {
    constexpr float rate = 48000;
    auto clock = generator(Synth::clock, params(-20, 0, 0, 2000, 1, 0), 11, false, rate);
    clock->prime();
    const auto x = render(*clock, static_cast<std::size_t>(6.5 * rate));
    const auto ticks = onsets(x, 0.005f, static_cast<std::size_t>(0.2 * rate));
    ASSERT_EQ(ticks.size(), 7u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_NEAR(static_cast<double>(ticks[i] - ticks[i - 1]) / rate, 1.0, 0.002);
    const auto window = static_cast<std::size_t>(0.01 * rate);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double hz = crossing_hz(x, ticks[i], ticks[i] + window, rate);
        const double expected = i % 2 == 0 ? 1600 : 2000;
        EXPECT_NEAR(hz, expected, 60) << "tick " << i;
    }
}

TEST(AmbienceVoices, TheSirenWailsFromItsLowEdgeToItsHighInTwoSeconds) {
    constexpr float rate = 48000;
    auto siren = generator(Synth::siren, params(-20, 600, 1300, 0, 0.25f, 6), 1, true, rate);
    siren->start();
    const auto x = render(*siren, static_cast<std::size_t>(4 * rate));
    const auto at = [&](double secs, double span) {
        return crossing_hz(x, static_cast<std::size_t>((secs - span) * rate),
                           static_cast<std::size_t>((secs + span) * rate), rate);
    };
    EXPECT_NEAR(at(0.15, 0.1), 600, 20);
    EXPECT_NEAR(at(2.0, 0.05), 1300, 20);
    EXPECT_NEAR(at(3.85, 0.1), 600, 30) << "and back down";
    EXPECT_GT(at(1.0, 0.05), 900);
}

TEST(AmbienceVoices, AHootIsTwoHootsTheSecondATenthLower) {
    constexpr float rate = 48000;
    auto hoot = generator(Synth::hoot, params(-20, 0, 0, 400, 0, 1.6f), 1, true, rate);
    hoot->start();
    const auto x = render(*hoot, static_cast<std::size_t>(1.7 * rate));
    const auto s = [&](double secs) { return static_cast<std::size_t>(secs * rate); };
    EXPECT_GT(rms(x, s(0.05), s(0.43)), 0.1);
    // (The event's clock sums 1/R in floats: a few samples' slack at its edges.)
    EXPECT_EQ(peak(x, s(0.485), s(0.795)), 0.0f) << "a gap after the first 0.48 s";
    EXPECT_GT(rms(x, s(0.85), s(1.23)), 0.1);
    EXPECT_EQ(peak(x, s(1.285), s(1.7)), 0.0f);
    const double first = crossing_hz(x, s(0.05), s(0.2), rate);
    const double second = crossing_hz(x, s(0.85), s(1.0), rate);
    EXPECT_NEAR(second / first, 0.9, 0.005);
    EXPECT_FALSE(hoot->sounding());
}

TEST(AmbienceVoices, ABellStrikesEveryFewTenthsOverItsFirstSixtyPercent) {
    constexpr float rate = 16000;
    auto bell = generator(Synth::bell, params(-20, 0, 0, 600, 1.3f, 4), 2, true, rate);
    bell->start();
    const auto x = render(*bell, static_cast<std::size_t>(4 * rate));
    // A strike is a sudden rise of the 10 ms level.
    const auto window = static_cast<std::size_t>(0.01 * rate);
    std::vector<double> strikes{0.0};
    for (std::size_t w = 2; (w + 1) * window < x.size(); ++w) {
        const double now = rms(x, w * window, (w + 1) * window);
        const double before = rms(x, (w - 1) * window, w * window);
        if (now > 2.0 * before && static_cast<double>(w * window) / rate > strikes.back() + 0.3)
            strikes.push_back(static_cast<double>(w * window) / rate);
    }
    ASSERT_GE(strikes.size(), 3u);
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_NEAR(strikes[i] - strikes[i - 1], 1.0 / 1.3, 0.08) << "strike " << i;
        EXPECT_LT(strikes[i], 2.4 + 0.02);
    }
    EXPECT_GE(strikes.size(), 3u);
    EXPECT_LE(strikes.size(), 4u);
}

TEST(AmbienceVoices, ADripRingsOutInAnEighthOfASecondWhateverItsLength) {
    constexpr float rate = 48000;
    auto drip = generator(Synth::drip, params(-20, 0, 0, 1000, 0, 0.3f), 2, true, rate);
    drip->start();
    const auto x = render(*drip, static_cast<std::size_t>(0.305 * rate));
    const auto s = [&](double secs) { return static_cast<std::size_t>(secs * rate); };
    const double start = peak(x, 0, s(0.005));
    const double at_ring = peak(x, s(0.118), s(0.122));
    EXPECT_NEAR(20.0 * std::log10(at_ring / start), -60.0, 4.0);
    // Its sound is the drop alone: played out, it is no longer sounding.
    EXPECT_FALSE(drip->sounding());
}

TEST(AmbienceVoices, TheStereoBandWithoutEdgesPassesBothChannels) {
    auto band = StereoBand::of(0, 0, 48000);
    const Frame x{0.25f, -0.75f};
    const Frame y = band.run(x);
    EXPECT_EQ(y.left, x.left);
    EXPECT_EQ(y.right, x.right);
    // With an edge above the rate's reach the cut-off is held at 0.45 of it.
    const auto stage = voices::Stage::at(30000, voices::root_two, 48000);
    EXPECT_NEAR(stage.g, std::tan(voices::pi * 21600.0f / 48000.0f), 1e-5);
}

TEST(AmbienceVoices, AClipPlaysAChainOfCrossfadedPiecesOrOnePiecePerEvent) {
    auto clip = std::make_shared<Clip>();
    clip->frames.assign(1000, Frame{1.0f, 0.5f});
    clip->rate = 1000;
    const std::shared_ptr<const Clip> shared = clip;
    struct Case {
        const char* name;
        float length_secs, fade_secs;
        double piece, fade;
    };
    const Case cases[] = {
        {"a piece longer than the clip is the whole clip", 30, 0.1f, 1000, 100},
        {"the fade is at most a third of a piece", 0.3f, 10, 300, 100},
        {"no length plays the clip whole", 0, 0, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceParams row = params(-20, 0, 0, 0, 0, c.length_secs);
        auto player = ClipPlayer::of(shared, row, 2000, c.fade_secs);
        EXPECT_NEAR(player.piece, c.piece, 1e-3);
        EXPECT_NEAR(player.fade, c.fade, 1e-3);
        EXPECT_EQ(player.step, 0.5);
    }
    // A bed: pieces follow each other without a gap, a clip no longer than a
    // piece always from its first frame.
    auto bed = ClipPlayer::of(shared, params(-20, 0, 0, 0, 0, 30), 1000, 0.1f);
    bed.first = {0, bed.piece, bed.piece, true};
    float least = 2;
    for (int i = 0; i < 10000; ++i) {
        const Frame f = bed.sample();
        if (i > 100) least = std::min(least, f.left);
        if (bed.first.playing && bed.first.left == bed.first.span) {
            EXPECT_EQ(bed.first.position, 0.0);
        }
    }
    EXPECT_GT(least, 0.5f) << "the next piece fades in as the last fades out";
    EXPECT_TRUE(bed.sounding());
    // An event: one piece, then silence.
    auto event = ClipPlayer::of(shared, params(-20, 0, 0, 0, 0, 0.5f), 1000, 0.1f);
    event.events = true;
    EXPECT_FALSE(event.sounding());
    event.start_piece();
    float after = 0;
    for (int i = 0; i < 2000; ++i) {
        const Frame f = event.sample();
        if (i >= 500) after = std::max(after, std::fabs(f.left));
    }
    EXPECT_EQ(after, 0.0f);
    EXPECT_FALSE(event.sounding());
}

}  // namespace
}  // namespace client::audio::ambience::voices_tests
