// What the announcer's voice costs: `VoiceMix::make` decodes all 90 lines at
// 48 kHz, reported as "length_share", the share of the lines' own length it
// takes (goal: at most 0.05); `VoiceMix::frame` while a line is heard and
// the crusher holds it, reported as "core_share", its share of one core
// (goal: at most 0.01).

#include <benchmark/benchmark.h>

#include "client/audio/voice/voice_mix.hpp"

namespace voice_bench {

using client::audio::voice::Line;
using client::audio::voice::VoiceMix;

constexpr float rate = 48000.0f;

void BM_VoiceMixMakeDecodesAllLines(benchmark::State& state) {
    double seconds_of_speech = 0;
    for (auto _ : state) {
        auto made = VoiceMix::make(rate);
        seconds_of_speech = 0;
        for (const auto& line : made.second.samples())
            seconds_of_speech += static_cast<double>(line.size()) / rate;
        benchmark::DoNotOptimize(made);
    }
    state.counters["speech_s"] = seconds_of_speech;
    // Seconds spent per second of speech decoded.
    state.counters["length_share"] =
        benchmark::Counter(seconds_of_speech * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceMixMakeDecodesAllLines)->Unit(benchmark::kMillisecond);

void BM_VoiceMixFrame(benchmark::State& state) {
    auto [link, mix] = VoiceMix::make(rate);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Keep a line heard: a long one queued again whenever the queue runs dry.
        if (!mix.current()) link.then(Line::EachRaceScoresTeam);
        mix.begin_block(0.8f, 11025.0f, 8.0f);
        for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(mix.frame());
        frames += 512;
    }
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceMixFrame);

}  // namespace voice_bench
