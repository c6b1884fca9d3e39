// The voice mix: the built-in recordings decode and speak; the queue, its
// gaps, the cut with its fade, the crusher and the cells at 48 kHz; the
// output ducks the music under a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "client/audio/mix.hpp"
#include "client/audio/voice/recordings.hpp"
#include "client/audio/voice/voice_mix.hpp"
#include "client/tests/audio/music/songs.hpp"

namespace client::audio::voice {
namespace {

constexpr float RATE = 48000.0f;
constexpr std::uint64_t GAP = 5760;  // 0.12 s at 48 kHz
constexpr std::uint64_t FADE = 480;  // 10 ms

TEST(VoiceRecordings, AllNinetyDecodeUndamagedAndSpeak) {
    std::array<std::span<const std::uint8_t>, LINE_COUNT> all;
    for (Line line : ALL) all[index(line)] = recording(line);
    const auto decoded = decode_lines(RATE, all);
    ASSERT_TRUE(decoded) << decoded.error().message;
    double total_s = 0;
    for (Line line : ALL) {
        const std::vector<float>& s = (*decoded)[index(line)];
        const double seconds = static_cast<double>(s.size()) / RATE;
        total_s += seconds;
        EXPECT_GT(seconds, 0.2) << file(line);
        EXPECT_LT(seconds, 4.0) << file(line);
        float peak = 0;
        double energy = 0;
        for (float x : s) {
            peak = std::max(peak, std::fabs(x));
            energy += static_cast<double>(x) * x;
        }
        EXPECT_GT(peak, 0.3f) << file(line) << " is loud enough to hear";
        EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 0.02) << file(line);
    }
    EXPECT_GT(total_s, 60.0);
    EXPECT_GT((*decoded)[index(Line::EachRaceScoresTeam)].size(), (*decoded)[index(Line::Time)].size());
}

TEST(VoiceRecordings, ABadRecordingStopsWithItsFileName) {
    music::testing::SongFolder folder;
    const std::vector<std::uint8_t> tone = folder.make("tone.ogg", "-r 48000 -c 1", "synth 0.2 sine 440");
    // A stream with no sound at all: nothing is left once the silence is trimmed.
    const std::vector<std::uint8_t> silent = folder.make("silent.ogg", "-r 48000 -c 1", "trim 0 0");
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'o', 'g', 'g'};
    {
        const std::array<std::span<const std::uint8_t>, 2> set = {tone, tone};
        const auto decoded = decode_lines(RATE, set);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_NEAR(static_cast<double>((*decoded)[1].size()), 9600.0, 200.0);
    }
    {
        const std::array<std::span<const std::uint8_t>, 1> set = {silent};
        const auto decoded = decode_lines(RATE, set);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, "voice line data/voice/3.ogg is silent");
    }
    {
        const std::array<std::span<const std::uint8_t>, 2> set = {tone, junk};
        const auto decoded = decode_lines(RATE, set);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().message.starts_with("voice line data/voice/2.ogg does not decode: "))
            << decoded.error().message;
    }
}

// Lines of a constant value, so each sample's origin can be told.
LineSamples constant_lines(std::size_t length) {
    LineSamples samples;
    for (Line line : ALL) samples[index(line)].assign(length, 0.01f * static_cast<float>(index(line) + 1));
    return samples;
}

// Runs frames and notes the frame at which each line started and ended.
struct Trace {
    std::vector<std::pair<Line, std::uint64_t>> starts;
    std::vector<std::pair<Line, std::uint64_t>> ends;
};
void run(VoiceMix& mix, std::uint64_t frames, std::uint64_t& clock, Trace& trace) {
    for (std::uint64_t i = 0; i < frames; ++i, ++clock) {
        const std::optional<Line> before = mix.current();
        (void)mix.frame();
        const std::optional<Line> after = mix.current();
        if (before && before != after) trace.ends.emplace_back(*before, clock);
        if (after && before != after) trace.starts.emplace_back(*after, clock);
        // A line that starts and ends within one frame does not happen here.
    }
}

TEST(VoiceMixQueue, LinesQueueCutAndWaitByTheTable) {
    constexpr std::size_t LENGTH = 10000;
    {
        SCOPED_TRACE("two Then lines: the second starts 0.12 s after the first ends");
        auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
        EXPECT_EQ(mix.gap(), GAP);
        link.then(Line::Go);
        link.then(Line::Finish);
        mix.begin_block(1.0f, RATE, 16.0f);
        std::uint64_t clock = 0;
        Trace t;
        run(mix, 3 * LENGTH + GAP, clock, t);
        ASSERT_EQ(t.starts.size(), 2u);
        EXPECT_EQ(t.starts[0], std::pair(Line::Go, std::uint64_t{0}));
        // The first ends on its last sample (frame LENGTH - 1).
        EXPECT_EQ(t.ends[0], std::pair(Line::Go, std::uint64_t{LENGTH - 1}));
        EXPECT_EQ(t.starts[1].second, LENGTH + GAP);
    }
    {
        SCOPED_TRACE(
            "Say of two during a third: a 480-frame fade, the first at once, the second after a gap");
        auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
        link.then(Line::Three);
        mix.begin_block(1.0f, RATE, 16.0f);
        std::uint64_t clock = 0;
        Trace t;
        run(mix, 1000, clock, t);
        link.say({Line::Two, Line::One});
        mix.begin_block(1.0f, RATE, 16.0f);
        std::vector<float> faded;
        for (std::uint64_t i = 0; i + 1 < FADE; ++i) faded.push_back(mix.frame()), ++clock;
        // The third falls step by step and is still heard up to the fade's last frame.
        EXPECT_TRUE(std::is_sorted(faded.rbegin(), faded.rend()));
        EXPECT_LT(faded.back(), faded.front() * 0.01f);
        EXPECT_GT(faded.back(), 0.0f);
        EXPECT_EQ(mix.current(), Line::Three);
        run(mix, 1, clock, t);
        EXPECT_EQ(mix.current(), Line::Two) << "the first of the list starts on the frame the fade ends";
        EXPECT_EQ(t.starts.back(), std::pair(Line::Two, std::uint64_t{1000 + FADE - 1}));
        run(mix, 2 * LENGTH + GAP + 10, clock, t);
        ASSERT_EQ(t.starts.size(), 3u);
        EXPECT_EQ(t.starts[2].first, Line::One);
        // Two ends on its last sample; One follows 0.12 s later.
        EXPECT_EQ(t.starts[2].second, 1000 + FADE - 1 + LENGTH + GAP);
    }
    {
        SCOPED_TRACE("Say in a gap cancels it");
        auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
        link.then(Line::Go);
        link.then(Line::Finish);
        mix.begin_block(1.0f, RATE, 16.0f);
        std::uint64_t clock = 0;
        Trace t;
        run(mix, LENGTH + 100, clock, t);
        ASSERT_FALSE(mix.current());
        link.say({Line::Velarkin});
        mix.begin_block(1.0f, RATE, 16.0f);
        run(mix, 1, clock, t);
        EXPECT_EQ(mix.current(), Line::Velarkin);
        run(mix, LENGTH + GAP + 10, clock, t);
        EXPECT_EQ(t.starts.size(), 2u) << "Finish was replaced by the list";
    }
    {
        SCOPED_TRACE("gain 0 loses that block's orders for good");
        auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
        link.then(Line::Go);
        mix.begin_block(0.0f, RATE, 16.0f);
        mix.begin_block(1.0f, RATE, 16.0f);
        std::uint64_t clock = 0;
        Trace t;
        run(mix, 2 * LENGTH, clock, t);
        EXPECT_TRUE(t.starts.empty());
        EXPECT_EQ(link.saying_cell(), 0u);
    }
    {
        SCOPED_TRACE("an empty Say hushes the line heard");
        auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
        link.then(Line::Go);
        link.then(Line::Finish);
        mix.begin_block(1.0f, RATE, 16.0f);
        std::uint64_t clock = 0;
        Trace t;
        run(mix, 100, clock, t);
        link.say({});
        mix.begin_block(1.0f, RATE, 16.0f);
        run(mix, 3 * LENGTH, clock, t);
        ASSERT_EQ(t.ends.size(), 1u);
        EXPECT_EQ(t.ends[0].second, 100 + FADE - 1);
        EXPECT_EQ(t.starts.size(), 1u);
    }
}

TEST(VoiceMixCells, ProgressReachesAThousandAsTheLineEnds) {
    constexpr std::size_t LENGTH = 4000;
    auto [link, mix] = VoiceMix::with_samples(RATE, constant_lines(LENGTH));
    link.then(Line::WelcomeBack);
    mix.begin_block(1.0f, RATE, 16.0f);
    (void)mix.frame();
    EXPECT_EQ(link.saying(), Line::WelcomeBack);
    EXPECT_EQ(link.saying_cell(), index(Line::WelcomeBack) + 1);
    for (std::size_t i = 1; i < LENGTH / 2; ++i) (void)mix.frame();
    EXPECT_EQ(link.progress_cell(), 500u);
    EXPECT_FLOAT_EQ(link.progress(), 0.5f);
    for (std::size_t i = LENGTH / 2; i < LENGTH - 1; ++i) (void)mix.frame();
    EXPECT_EQ(link.progress_cell(), 999u);
    EXPECT_EQ(link.saying(), Line::WelcomeBack);
    (void)mix.frame();
    EXPECT_EQ(link.progress_cell(), 1000u);
    EXPECT_EQ(link.saying_cell(), 0u);
    EXPECT_FALSE(link.saying());
}

// Three is a second of silence that lets the gain settle; Go ramps through
// every value from -1 to 1 after it.
LineSamples settle_then_ramp(std::size_t length) {
    LineSamples samples;
    for (Line line : ALL) samples[index(line)].assign(1, 0.5f);
    samples[index(Line::Three)].assign(48000, 0.0f);
    std::vector<float>& ramp = samples[index(Line::Go)];
    ramp.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        ramp[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(length - 1);
    return samples;
}

// The ramp as heard through the crusher at these knobs.
std::vector<float> crushed_ramp(float hz, float bits, std::size_t length) {
    auto [link, mix] = VoiceMix::with_samples(RATE, settle_then_ramp(length));
    link.then(Line::Three);
    link.then(Line::Go);
    mix.begin_block(1.0f, hz, bits);
    std::vector<float> out;
    while (mix.current() != Line::Go) (void)mix.frame();
    // The frame that started Go was already taken; the rest of the ramp:
    for (std::size_t i = 1; i < length; ++i) out.push_back(mix.frame());
    return out;
}

TEST(VoiceMixCrusher, HoldsAndQuantisesByTheKnobs) {
    constexpr std::size_t LENGTH = 24000;
    {
        SCOPED_TRACE("11025 Hz and 8 bits");
        const std::vector<float> out = crushed_ramp(11025.0f, 8.0f, LENGTH);
        std::set<float> distinct(out.begin(), out.end());
        EXPECT_LE(distinct.size(), 257u);
        EXPECT_GT(distinct.size(), 200u) << "the ramp passes through most levels";
        // Whole levels of 1/128, times a gain that has settled within 1e-4 of 1.
        for (float v : distinct) EXPECT_NEAR(v * 128.0f, std::round(v * 128.0f), 0.02f) << v;
        // Each held value lasts 4 or 5 frames (48000 / 11025 = 4.35); the
        // first and last runs are cut by the ramp's ends.
        std::vector<std::size_t> runs{1};
        for (std::size_t i = 1; i < out.size(); ++i) {
            if (out[i] == out[i - 1])
                ++runs.back();
            else
                runs.push_back(1);
        }
        // A level the ramp crosses slowly is held over several takes; count
        // the takes instead: a new value never comes sooner than 4 frames.
        std::size_t changes = 0, shortest = out.size();
        std::size_t since = 0;
        for (std::size_t i = 1; i < out.size(); ++i) {
            ++since;
            if (out[i] != out[i - 1]) {
                if (changes > 0) shortest = std::min(shortest, since);
                ++changes;
                since = 0;
            }
        }
        EXPECT_GE(shortest, 4u);
        EXPECT_GT(runs.size(), 200u);
    }
    {
        SCOPED_TRACE("1 bit: every sample rounds to -1, 0 or 1");
        const std::vector<float> out = crushed_ramp(48000.0f, 1.0f, LENGTH);
        const std::set<float> distinct(out.begin(), out.end());
        ASSERT_EQ(distinct.size(), 3u);
        const std::vector<float> values(distinct.begin(), distinct.end());
        EXPECT_NEAR(values[0], -1.0f, 1e-4f);
        EXPECT_EQ(values[1], 0.0f);
        EXPECT_NEAR(values[2], 1.0f, 1e-4f);
    }
    {
        SCOPED_TRACE("knobs out of range are clamped");
        auto [link, mix] = VoiceMix::with_samples(RATE, settle_then_ramp(10));
        mix.begin_block(1.0f, 0.25f, 40.0f);
        EXPECT_FLOAT_EQ(mix.crush_rate(), 1.0f);
        EXPECT_FLOAT_EQ(mix.levels(), 32768.0f);
        mix.begin_block(1.0f, 96000.0f, 0.0f);
        EXPECT_FLOAT_EQ(mix.crush_rate(), RATE);
        EXPECT_FLOAT_EQ(mix.levels(), 1.0f);
    }
}

TEST(VoiceMixCrusher, AtElevenKilohertzEachValueIsTakenEveryFourOrFiveFrames) {
    // Where the ramp is steep enough for every take to change the value
    // (1.9 levels a take), the runs are exactly the hold's 4 and 5 frames.
    constexpr std::size_t LENGTH = 600;
    const std::vector<float> out = crushed_ramp(11025.0f, 8.0f, LENGTH);
    std::vector<std::size_t> runs{1};
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i] == out[i - 1])
            ++runs.back();
        else
            runs.push_back(1);
    }
    ASSERT_GT(runs.size(), 100u);
    for (std::size_t r = 1; r + 1 < runs.size(); ++r)
        EXPECT_TRUE(runs[r] == 4 || runs[r] == 5) << r << ": " << runs[r];
}

TEST(VoiceMixOutput, TheMusicDucksWhileALineIsHeard) {
    auto shared = std::make_shared<client::audio::SharedParams>();
    shared->params.voice_level = 1.0f;
    shared->params.muted = true;
    client::audio::MixState mix(shared, 2, RATE, [](std::string) {});
    std::vector<float> block(2 * 480);
    mix.block(block);
    EXPECT_FALSE(mix.voice().ducking());
    EXPECT_EQ(mix.music().duck, 0.0f);
    mix.voice_link().say({Line::Go});
    float loudest = 0;
    bool ducked = false;
    for (int b = 0; b < 80; ++b) {
        mix.block(block);
        ducked = ducked || mix.music().duck == 1.0f;
        for (float x : block) loudest = std::max(loudest, std::fabs(x));
    }
    EXPECT_TRUE(ducked);
    EXPECT_GT(loudest, 0.05f) << "the line is heard in the output";
    EXPECT_EQ(mix.voice_link().saying(), std::nullopt) << "Go is over in 0.8 s";
    mix.block(block);
    EXPECT_EQ(mix.music().duck, 0.0f);
    {
        SCOPED_TRACE("with the voice muted nothing ducks");
        shared->params.voice_level = 0.0f;
        mix.voice_link().say({Line::Go});
        mix.block(block);
        mix.block(block);
        EXPECT_EQ(mix.music().duck, 0.0f);
    }
}

}  // namespace
}  // namespace client::audio::voice
