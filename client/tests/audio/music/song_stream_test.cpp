// The song stream against songs sox makes: rate change by the cubic, the
// decoded frames at step 1, files that are no song, and a damaged page.
#include <gtest/gtest.h>

#include <cmath>

#include "client/audio/music/song_stream.hpp"
#include "client/tests/audio/music/songs.hpp"
#include "client/tests/audio/spectrum.hpp"

namespace client::audio::music {
namespace {

using testing::drain;
using testing::open_song;
using testing::SongFolder;

// Frames before the silence the end writes.
std::size_t real_frames(const std::vector<Stereo>& all) {
    std::size_t n = all.size();
    while (n > 0 && all[n - 1] == Stereo{}) --n;
    return n;
}

TEST(SongStream, AMono44kToneAtThe48kStepGives48000FramesASecondAtItsPitch) {
    SongFolder folder;
    auto s = open_song(folder.make("tone.ogg", "-r 44100 -c 1", "synth 2 sine 440 gain -3"));
    EXPECT_EQ(s.rate, 44100.0);
    s.step = 44100.0 / 48000.0;
    const auto all = drain(s);
    // Two song seconds; the last frames fade towards silence, so a few may be
    // as quiet as the end.
    EXPECT_NEAR(static_cast<double>(real_frames(all)), 96000.0, 4.0);
    std::vector<float> left;
    for (std::size_t i = 0; i < 65536; ++i) {
        ASSERT_EQ(all[i].left, all[i].right) << i;
        left.push_back(all[i].left);
    }
    const auto mag = client::audio::testing::spectrum(left);
    const auto peak =
        static_cast<std::size_t>(std::max_element(mag.begin() + 1, mag.end() - 1) - mag.begin());
    // The peak between its neighbours, by a parabola.
    const double a = mag[peak - 1], b = mag[peak], c = mag[peak + 1];
    const double bin = static_cast<double>(peak) + 0.5 * (a - c) / (a - 2 * b + c);
    EXPECT_NEAR(bin * 48000.0 / 65536.0, 440.0, 1.0);
}

TEST(SongStream, StepOneGivesTheDecodedFramesThemselves) {
    SongFolder folder;
    const auto bytes = folder.make("chord.ogg", "-r 48000 -c 2", "synth 1 sine 300 sine 500 gain -6");
    auto s = open_song(bytes);
    const auto all = drain(s, 700);
    // sox decodes the same file for comparison, to 16 bits of precision; a
    // frame early or late would be off by far more.
    constexpr float sixteen_bit = 1.0f / 32768.0f;
    const auto raw = folder.dir() / "chord.f32";
    ASSERT_EQ(std::system(
                  fmt::format("sox -V1 '{}' -t f32 '{}'", (folder.dir() / "chord.ogg").string(), raw.string())
                      .c_str()),
              0);
    const auto decoded = SongFolder::read(raw);
    const std::size_t n = decoded.size() / 8;
    ASSERT_GT(n, 47000u);
    ASSERT_GE(all.size(), n);
    const auto* f = reinterpret_cast<const float*>(decoded.data());
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(all[i].left, f[2 * i], sixteen_bit) << i;
        ASSERT_NEAR(all[i].right, f[2 * i + 1], sixteen_bit) << i;
    }
    for (std::size_t i = n; i < all.size(); ++i) ASSERT_EQ(all[i], Stereo{}) << i;
    EXPECT_EQ(s.damaged, 0u);
}

TEST(SongStream, AFileWithoutPacketsEndsAtOnce) {
    SongFolder folder;
    auto s = open_song(folder.make("empty.ogg", "-r 44100 -c 1", "trim 0 0"));
    std::vector<Stereo> out(64, Stereo{1.0f, 1.0f});
    EXPECT_FALSE(s.fill(out));
    for (const Stereo& f : out) EXPECT_EQ(f, Stereo{});
}

TEST(SongStream, FilesThatAreNoSongAreRefusedWithTheirReason) {
    SongFolder folder;
    const struct {
        const char* name;
        const char* format;
        const char* starts;
    } cases[] = {
        {"three.ogg", "-r 44100 -c 3", "it has 3 channels, and a song has one or two"},
        {"plain.wav", "-r 44100 -c 2", "it is not a song this game reads: "},
    };
    for (const auto& c : cases) {
        const auto opened = SongStream::open(folder.make(c.name, c.format, "synth 0.5 sine 440"));
        ASSERT_FALSE(opened) << c.name;
        EXPECT_TRUE(opened.error().message.starts_with(c.starts)) << opened.error().message;
    }
    EXPECT_FALSE(SongStream::open({}));
}

TEST(SongStream, ADamagedPageIsSkippedOnceWithoutSilenceInItsPlace) {
    SongFolder folder;
    auto bytes = folder.make("long.ogg", "-r 48000 -c 1", "synth 4 sine 440 sine 1234 sine 3000 gain -9");
    auto whole = open_song(bytes);
    const std::size_t clean = real_frames(drain(whole));
    // Bytes in the middle of a page: its checksum fails and the page is lost.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] ^= 0x5A;
    testing::LogLines log;
    auto damaged = open_song(std::move(bytes));
    const auto all = drain(damaged);
    EXPECT_EQ(log.count("music: a damaged packet is skipped: "), 1u);
    EXPECT_EQ(damaged.damaged, 1u);
    const std::size_t left = real_frames(all);
    EXPECT_LT(left, clean);
    EXPECT_GT(left, clean / 2);
    // No run of silence inside the song where the page was.
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = 0; i < left; ++i) {
        quiet = std::fabs(all[i].left) < 1e-4f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 8u);
}

}  // namespace
}  // namespace client::audio::music
