// What the music costs the audio thread at 48 kHz: `MusicMix::frame` with
// its blocks' decoding (`begin_block`), on a made-up song (a falling kick
// tone, bass and a chord, made by sox), every reaction in use. Reports its
// share of one core as "core_share" (goal: 0.05).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "client/audio/music/music_mix.hpp"

namespace music_bench {

constexpr float rate = 48000.0f;

// 25 s of stereo at 44.1 kHz, so the stream resamples as it does for the songs.
std::vector<std::uint8_t> stand_in_song() {
    const auto path =
        std::filesystem::temp_directory_path() / fmt::format("velarkin_music_bench_{}.ogg", ::getpid());
    const std::string command = fmt::format(
        "sox -R -V1 -n -r 44100 -c 2 '{}' synth 25 sine 105:42 sine 55 sine 220 sine 277 tremolo 2 60 gain "
        "-9",
        path.string());
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

void BM_MusicMixWithDecoding(benchmark::State& state) {
    const auto bytes = stand_in_song();
    auto [link, mix] = client::audio::music::MusicMix::make(rate);
    const client::audio::SoundTune tune;
    const client::audio::MusicReaction reaction{0.4f, 1.0f, 0.6f, 0.3f, 1.0f};
    std::uint64_t id = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (mix.current_id() == 0) {
            state.PauseTiming();
            auto opened = client::audio::music::SongStream::open(bytes);
            if (!opened) {
                state.SkipWithError(opened.error().message.c_str());
                return;
            }
            link.play(++id, std::make_unique<client::audio::music::SongStream>(std::move(*opened)));
            link.release_spent();
            state.ResumeTiming();
        }
        mix.begin_block(512, reaction, tune, 1.0f);
        for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(mix.frame());
        frames += 512;
    }
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusicMixWithDecoding);

}  // namespace music_bench
