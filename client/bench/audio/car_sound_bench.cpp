// What the car sound costs the audio thread at 48 kHz: `Synth::sample` with
// every ground source up (squeal, scrape, rumble, wash, skis, mud, wind and a
// landing), and the four piece mixes with every voice they may hold. Each
// reports its share of one core as "core_share" (goals: 0.15 and 0.05).

#include <benchmark/benchmark.h>

#include "client/audio/blip.hpp"
#include "client/audio/boom.hpp"
#include "client/audio/bumper.hpp"
#include "client/audio/flipper.hpp"
#include "client/audio/synth/synth.hpp"

namespace car_sound_bench {

constexpr float rate = 48000.0f;

void BM_SynthWithGroundSources(benchmark::State& state) {
    client::audio::synth::Synth synth(rate);
    client::audio::AudioParams p;
    p.rpm = 9000;
    p.effective_throttle = p.throttle_input = 1.0f;
    p.speed = 60;
    p.slip_speed = 6;
    p.squeal = p.scrape = p.rumble = p.wash = p.ski_hiss = p.ski_edge = p.ski_grind = p.mud = 1.0f;
    p.landing = p.knock = p.impact = 1.0f;
    std::int64_t frames = 0;
    for (auto _ : state) {
        synth.begin_block(p);
        for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(synth.sample());
        frames += 512;
    }
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthWithGroundSources);

void BM_PieceMixesFull(benchmark::State& state) {
    auto [blips_link, blips] = client::audio::blip::make_mix(rate);
    auto [booms_link, booms] = client::audio::boom::make_mix(rate);
    auto [flips_link, flips] = client::audio::flipper::make_mix(rate);
    auto [pops_link, pops] = client::audio::bumper::make_mix(rate);
    const client::audio::SoundTune tune;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Every 512 frames, refill every list to its limit.
        for (int i = 0; i < 4; ++i) (void)blips_link.send(client::audio::blip::MenuSound::Select);
        for (int i = 0; i < 4; ++i) (void)booms_link.send(client::audio::boom::Sent::shot(1, 0));
        for (int i = 0; i < 8; ++i) (void)booms_link.send(client::audio::boom::Sent::hit(1, 1, 0));
        for (int i = 0; i < 4; ++i) (void)flips_link.send(client::audio::flipper::Snap{1, 0});
        for (int i = 0; i < 6; ++i) pops_link.play({1, 1, 0});
        blips.begin_block(tune, 1);
        booms.begin_block(tune, 1);
        flips.begin_block(tune, 1);
        pops.begin_block(tune, 1);
        for (int i = 0; i < 512; ++i) {
            benchmark::DoNotOptimize(blips.frame());
            benchmark::DoNotOptimize(booms.frame());
            benchmark::DoNotOptimize(flips.frame());
            benchmark::DoNotOptimize(pops.frame());
        }
        frames += 512;
    }
    state.counters["core_share"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PieceMixesFull);

}  // namespace car_sound_bench
