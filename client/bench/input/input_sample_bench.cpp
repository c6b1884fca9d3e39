// What a drawn frame's worth of ticks costs the input state against the bare
// shaper: 40 `InputState::sample` calls with keys held and no assist change,
// beside 40 `Shaper::sample` calls on the same raw input. The goal is the
// first at most 1.2 times the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "client/input/input_state.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace {

constexpr int TICKS_PER_FRAME = 40;

const game::track::Track& bench_track() {
    static const game::track::Track track = [] {
        auto loaded =
            game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::move(*loaded);
    }();
    return track;
}

void BM_InputStateSample(benchmark::State& state) {
    const client::settings::GameSettings settings;
    const auto params = game::sim::car::CarParams::gt_v10();
    game::race::RunState run = game::race::RunState::at_start(params, bench_track());
    client::input::InputState input;
    input.key(settings, "KeyW", true);
    input.key(settings, "KeyD", true);
    input.sample(settings, params, run, false);  // the first assist change, outside the loop
    for (auto _ : state)
        for (int i = 0; i < TICKS_PER_FRAME; ++i)
            benchmark::DoNotOptimize(input.sample(settings, params, run, false));
}
BENCHMARK(BM_InputStateSample);

void BM_BareShaperSample(benchmark::State& state) {
    const client::settings::GameSettings settings;
    const auto params = game::sim::car::CarParams::gt_v10();
    const game::race::RunState run = game::race::RunState::at_start(params, bench_track());
    const game::sim::controls::ShaperSettings shaping = client::input::shaper_settings(settings);
    game::sim::controls::RawInput raw;
    raw.throttle_key = true;
    raw.steer_right = true;
    game::sim::controls::Shaper shaper;
    const game::sim::controls::DrivenRun driven{run.car, run.phase, run.effects};
    for (auto _ : state)
        for (int i = 0; i < TICKS_PER_FRAME; ++i) {
            game::sim::Controls out;
            shaper.sample(out, shaping, params, driven, raw);
            benchmark::DoNotOptimize(out);
        }
}
BENCHMARK(BM_BareShaperSample);

}  // namespace
