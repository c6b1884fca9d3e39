// The music mix at 48 kHz on songs sox makes: the song times the level,
// the newest message only, the 0.8 s fade, the end inside a block, ducking,
// the muffle, the kick and the beat.
#include <gtest/gtest.h>

#include <cmath>

#include "client/audio/music/music_mix.hpp"
#include "client/tests/audio/music/songs.hpp"

namespace client::audio::music {
namespace {

using testing::open_song;
using testing::SongFolder;

constexpr float rate = 48000.0f;
constexpr std::uint32_t block = 480;

std::unique_ptr<SongStream> song(const std::vector<std::uint8_t>& bytes) {
    return std::make_unique<SongStream>(open_song(bytes));
}

struct Played {
    std::vector<Stereo> frames;
    std::vector<float> beat;
    std::vector<std::uint64_t> current;  // per block
};

Played play(MusicMix& mix, std::size_t blocks, const MusicReaction& r = {}, float duck = 0.0f,
            float volume = 0.5f) {
    Played p;
    const client::audio::SoundTune tune;
    for (std::size_t b = 0; b < blocks; ++b) {
        mix.begin_block(block, r, tune, volume);
        p.current.push_back(mix.current_id());
        for (std::uint32_t i = 0; i < block; ++i) {
            mix.duck = duck;
            p.frames.push_back(mix.frame());
            p.beat.push_back(mix.beat);
        }
    }
    return p;
}

double rms(const std::vector<Stereo>& f, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += static_cast<double>(f[i].left) * f[i].left;
    return std::sqrt(e / static_cast<double>(to - from));
}

struct Tones {
    SongFolder folder;
    std::vector<std::uint8_t> low = folder.make("a.ogg", "-r 48000 -c 2", "synth 3 sine 440 gain -6");
    std::vector<std::uint8_t> high = folder.make("b.ogg", "-r 48000 -c 2", "synth 3 sine 1000 gain -6");
};

TEST(MusicMix, WithoutReactionTheSongIsHeardTimesTheLevelAndOnlyTheNewestOfABlock) {
    Tones t;
    auto [link, mix] = MusicMix::make(rate);
    link.play(1, song(t.low));
    link.play(2, song(t.high));
    auto reference = open_song(t.high);
    std::vector<Stereo> want(block * 40);
    reference.fill(want);
    const client::audio::SoundTune tune;
    for (std::size_t b = 0; b < 40; ++b) {
        mix.begin_block(block, {}, tune, 0.5f);
        ASSERT_EQ(mix.current_id(), 2u);
        for (std::uint32_t i = 0; i < block; ++i) {
            const Stereo got = mix.frame();
            const Stereo in = want[b * block + i];
            const float level = mix.smoothed_level();
            ASSERT_EQ(got.left, in.left * level) << b << " " << i;
            ASSERT_EQ(got.right, in.right * level) << b << " " << i;
        }
    }
    EXPECT_NEAR(mix.smoothed_level(), 0.5f, 1e-3f);
    link.release_spent();  // the dropped first song is freed here
}

TEST(MusicMix, ANewSongFadesTheOldOneOver38400FramesThenStartsWhole) {
    Tones t;
    auto [link, mix] = MusicMix::make(rate);
    link.play(1, song(t.low));
    play(mix, 20);
    link.play(2, song(t.high));
    const Played p = play(mix, 90);
    // The switch comes at the first block start after the fade reached 0.
    std::size_t switched = 0;
    while (switched < p.current.size() && p.current[switched] == 1) ++switched;
    EXPECT_TRUE(switched == 80 || switched == 81) << switched;
    const double start = rms(p.frames, 0, 4800), middle = rms(p.frames, 19200 - 2400, 19200 + 2400);
    EXPECT_NEAR(middle / start, 0.5, 0.06);
    EXPECT_LT(rms(p.frames, 37920, 38400), 0.02 * start);
    // The new song whole, at the level.
    auto alone = open_song(t.high);
    std::vector<Stereo> want(5 * block);
    alone.fill(want);
    EXPECT_NEAR(
        rms(p.frames, (switched + 1) * block, (switched + 6) * block) / (0.5 * rms(want, 0, want.size())),
        1.0, 0.01);
}

TEST(MusicMix, ASongEndingInsideABlockReportsItsIdFromThatBlock) {
    SongFolder folder;
    auto [link, mix] = MusicMix::make(rate);
    // 0.1 s: 4800 frames, ending inside the eleventh block of 480 (plus the
    // last frames the cubic reaches past the end).
    link.play(7, song(folder.make("short.ogg", "-r 48000 -c 1", "synth 0.101 sine 440")));
    const client::audio::SoundTune tune;
    std::size_t reported = 0;
    for (std::size_t b = 0; b < 20 && reported == 0; ++b) {
        mix.begin_block(block, {}, tune, 1.0f);
        if (link.finished() == 7) reported = b;
        for (std::uint32_t i = 0; i < block; ++i) mix.frame();
    }
    EXPECT_EQ(reported, 10u);
    EXPECT_EQ(mix.current_id(), 0u);
    link.stop();  // a stop with nothing playing changes nothing
    mix.begin_block(block, {}, tune, 1.0f);
    EXPECT_EQ(link.finished(), 7u);
}

TEST(MusicMix, DuckingLowersSixDecibels) {
    Tones t;
    auto [link, mix] = MusicMix::make(rate);
    link.play(1, song(t.low));
    const Played open = play(mix, 50);
    auto [link2, mix2] = MusicMix::make(rate);
    link2.play(1, song(t.low));
    const Played ducked = play(mix2, 50, {}, 1.0f);
    EXPECT_NEAR(20.0 * std::log10(rms(ducked.frames, 12000, 24000) / rms(open.frames, 12000, 24000)), -6.0,
                0.05);
}

// The level of a steady tone after the reaction has settled, in dB against
// the same tone without it.
double reacted_db(const std::vector<std::uint8_t>& bytes, const MusicReaction& r) {
    auto [l1, plain] = MusicMix::make(rate);
    l1.play(1, song(bytes));
    auto [l2, shaped] = MusicMix::make(rate);
    l2.play(1, song(bytes));
    const Played a = play(plain, 100), b = play(shaped, 100, r);
    return 20.0 * std::log10(rms(b.frames, 24000, 48000) / rms(a.frames, 24000, 48000));
}

TEST(MusicMix, TheMuffleCutsHighsAndTheKickLiftsOnlyTheBass) {
    SongFolder folder;
    const auto high = folder.make("5k.ogg", "-r 48000 -c 1", "synth 1.2 sine 5000 gain -6");
    const auto bass = folder.make("40.ogg", "-r 48000 -c 1", "synth 1.2 sine 40 gain -6");
    const auto mid = folder.make("2k.ogg", "-r 48000 -c 1", "synth 1.2 sine 2000 gain -6");
    EXPECT_LT(reacted_db(high, {.muffle = 1.0f}), -60.0);
    const double kicked = reacted_db(bass, {.kick = 1.0f});
    EXPECT_GT(kicked, 2.5);
    EXPECT_LT(kicked, 3.0);
    EXPECT_LT(std::fabs(reacted_db(mid, {.kick = 1.0f})), 0.1);
}

TEST(MusicMix, TheBeatRisesOnKicksAndRestsOnASteadyTone) {
    SongFolder folder;
    // The songs' kick at 120 beats a minute: 0.14 s falling under 110 Hz,
    // then silence.
    const auto kicks = folder.make("kicks.ogg", "-r 48000 -c 1",
                                   "synth 0.14 sine 105:42 fade q 0.002 0.14 0.12 pad 0 0.36 repeat 7");
    auto [l1, mix] = MusicMix::make(rate);
    l1.play(1, song(kicks));
    const Played k = play(mix, 400);
    float highest = 0;
    for (std::size_t i = 48000; i < 192000; ++i) highest = std::max(highest, k.beat[i]);
    EXPECT_GT(highest, 0.5f);

    auto [l2, steady] = MusicMix::make(rate);
    l2.play(1, song(folder.make("steady.ogg", "-r 48000 -c 1", "synth 3 sine 60 gain -6")));
    const Played s = play(steady, 250);
    for (std::size_t i = 48000; i < 110000; ++i) ASSERT_EQ(s.beat[i], 0.0f) << i;
}

}  // namespace
}  // namespace client::audio::music
