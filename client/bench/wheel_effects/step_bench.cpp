// What one step of a car's wheel-effect world costs against the race tick it
// follows, in the same run: a car sliding on dirt with every particle list
// at its cap (goal: at most 4× the tick), and a car rolling straight on
// tarmac that throws nothing (goal: at most 0.5× the tick). The race tick is
// timed on a copy of the same run each time, the copy included.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/effects/wheel_effects/world.hpp"
#include "game/race/tick.hpp"

namespace {

namespace we = client::effects::wheel_effects;
using game::sim::Fixed;

struct Runs {
    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    std::unique_ptr<game::track::Track> track;
    game::race::RunState rolling, sliding;
    game::sim::CarInput rolling_input, sliding_input;

    Runs() {
        auto loaded = game::track::Track::load(std::filesystem::path(VELARKIN_SOURCE_DIR) /
                                               "data/maps/test_loop/map.glb");
        if (!loaded) return;
        track = std::make_unique<game::track::Track>(std::move(*loaded));
        game::race::RunState run = game::race::RunState::at_start(params, *track);
        game::sim::CarInput input;
        input.throttle = Fixed::from_f64(1.0);
        std::uint64_t racing = 0;
        for (int tick = 0; tick < 4000 && racing < 560; ++tick) {
            if (run.phase == game::race::Phase::Racing) ++racing;
            input.shift_up = racing > 0 && run.car.drivetrain.gear < 1;
            if (racing == 400) {
                rolling = run;
                rolling_input = input;
            }
            // Up to speed, then full lock with the handbrake pulled.
            if (racing == 500) {
                input.steer = Fixed::from_f64(1.0);
                input.handbrake = Fixed::from_f64(1.0);
            }
            game::race::tick(params, *track, run, input);
        }
        sliding = run;
        sliding_input = input;
    }
};

const Runs& runs() {
    static const Runs made;
    return made;
}

void BM_RaceTick(benchmark::State& state, bool slide) {
    const Runs& r = runs();
    if (!r.track) return state.SkipWithError("test_loop did not load");
    for (auto _ : state) {
        game::race::RunState run = slide ? r.sliding : r.rolling;
        benchmark::DoNotOptimize(
            game::race::tick(r.params, *r.track, run, slide ? r.sliding_input : r.rolling_input));
        benchmark::DoNotOptimize(run.car.position);
    }
}
BENCHMARK_CAPTURE(BM_RaceTick, sliding, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceTick, rolling, false)->Unit(benchmark::kMicrosecond);

// The sliding car's wheels on dirt, every list filled to its cap first.
void BM_StepSlidingOnDirtAtCaps(benchmark::State& state) {
    const Runs& r = runs();
    if (!r.track) return state.SkipWithError("test_loop did not load");
    game::race::RunState run = r.sliding;
    for (auto& wheel : run.car.wheels) wheel.surface = game::track::SurfaceKind::Dirt;
    we::FxWorld w;
    const auto dust = *we::profile(game::track::SurfaceKind::Dirt, w.tune).dust;
    const auto bits = *we::profile(game::track::SurfaceKind::Dirt, w.tune).bits;
    // Prefilled particles that never age out or land, so the lists stay at
    // their caps however long the benchmark runs.
    for (std::size_t i = 0; i < we::max_puffs; ++i) {
        w.puff(dust, {w.unit() * 10, 0.5f, w.unit() * 10}, {0, 1, 0}, {}, 0);
        w.puffs.back().life = 1e9f;
    }
    const we::GroundPlane far_below{{0.0f, -1e9f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (std::size_t i = 0; i < we::max_bits; ++i) {
        w.bit(bits, {w.unit() * 10, 0.2f, w.unit() * 10}, {0, 1, 0}, far_below, 0);
        w.bits.back().age = -1e6f;
    }
    for (std::size_t i = 0; i < we::max_sparks; ++i) {
        we::Spark s;
        s.pos = {w.unit() * 10, 0.3f, w.unit() * 10};
        s.vel = {3, 2, 1};
        s.life = 1e9f;
        w.sparks.push_back(s);
    }
    const client::audio::SoundTune tune;
    w.step_run(run, *r.track, r.params, tune);
    for (auto _ : state) {
        w.step_run(run, *r.track, r.params, tune);
        benchmark::DoNotOptimize(w.puffs.data());
    }
    state.counters["puffs"] = static_cast<double>(w.puffs.size());
    state.counters["bits"] = static_cast<double>(w.bits.size());
    state.counters["sparks"] = static_cast<double>(w.sparks.size());
}
BENCHMARK(BM_StepSlidingOnDirtAtCaps)->Unit(benchmark::kMicrosecond);

void BM_StepRollingOnTarmac(benchmark::State& state) {
    const Runs& r = runs();
    if (!r.track) return state.SkipWithError("test_loop did not load");
    we::FxWorld w;
    const client::audio::SoundTune tune;
    for (auto _ : state) {
        w.step_run(r.rolling, *r.track, r.params, tune);
        benchmark::DoNotOptimize(w.puffs.data());
    }
    state.counters["particles"] = static_cast<double>(w.puffs.size() + w.bits.size() + w.sparks.size());
}
BENCHMARK(BM_StepRollingOnTarmac)->Unit(benchmark::kMicrosecond);

}  // namespace
