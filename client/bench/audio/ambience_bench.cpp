// What the ambience costs. `AmbienceMix::frame` at 48 kHz with two six-layer
// beds crossfading (the crossfade held open) and all eight source voices
// heard, reported as its share of one core, "core_share" (goal: 0.1); beside
// it one bed alone and no voices, the baseline of the same run. And
// `calibrate` of a row that measures 30 s of sound, reported as its share of
// that length, "length_share" (goal: 0.02).

#include <benchmark/benchmark.h>

#include "client/audio/ambience/ambience.hpp"

namespace ambience_bench {

using namespace client::audio::ambience;

constexpr float rate = 48000.0f;

// Six synthesized layers of an industrial world.
const tables::Scape industrial{"industrial", "", "", "", false, ""};

void run_mix(benchmark::State& state, bool full) {
    auto [link, mix] = AmbienceMix::make(rate);
    auto ambience = Ambience::make("");
    client::audio::SoundTune tune;
    tune.ambience_fade_s = 1e9f;  // the two beds crossfade throughout
    const auto rows = tables::bed_rows(ambience.tables->scapes, industrial);
    std::array<SourceCue, 8> cues{};
    link.send(Beds{ambience.pump(rows, 48000, tune)});
    if (full) {
        link.send(Beds{ambience.pump(rows, 48000, tune)});
        const auto& sources = ambience.tables->sources;
        std::size_t slot = 0;
        for (std::size_t row = 0; row < sources.size() && slot < 8; ++row) {
            if (!std::holds_alternative<tables::Synth>(sources[row].sound)) continue;
            auto voice = ambience.make_voice(row, static_cast<std::uint32_t>(slot + 1), 48000, tune);
            if (!voice) continue;
            cues[slot] = {static_cast<std::uint32_t>(slot + 1), 0.8f, slot * 0.25f - 1.0f, 0.3f, 0,
                          static_cast<std::uint16_t>(row)};
            link.send(Voice{slot, std::move(voice)});
            ++slot;
        }
    }
    mix.begin_block(cues, tune, 1.0f, 0.5f);
    std::int64_t frames = 0;
    for (auto _ : state) {
        mix.begin_block(cues, tune, 1.0f, 0.5f);
        for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(mix.frame());
        frames += 512;
    }
    state.counters["beds"] = static_cast<double>(mix.beds() + mix.fading());
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AmbienceMixOneBed(benchmark::State& state) {
    run_mix(state, false);
}
BENCHMARK(BM_AmbienceMixOneBed);

void BM_AmbienceMixTwoBedsEightVoices(benchmark::State& state) {
    run_mix(state, true);
}
BENCHMARK(BM_AmbienceMixTwoBedsEightVoices);

void BM_CalibrateThirtySeconds(benchmark::State& state) {
    // A slow swell of wind: its window is the longest, 30 s.
    tables::VoiceParams row;
    row.level_db = -30;
    row.low_hz = 80;
    row.high_hz = 1200;
    row.rate_hz = 0.05f;
    double measured = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(calibrate(tables::Synth::wind, row, false, rate));
        measured += 30.0;
    }
    state.counters["length_share"] =
        benchmark::Counter(measured, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalibrateThirtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace ambience_bench
