// What the client's tick costs beyond the race step it wraps: `Game::tick`
// with only the player's run, offline, watching the golden lap's replay,
// beside bare `race::tick` calls on the same inputs. Both drive the first
// 2000 ticks of test_loop from the start; the goal is the first at most
// 1.15 times the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "client/app/game.hpp"
#include "client/testing/test_loop.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/track/track.hpp"

namespace {

constexpr std::size_t STRETCH_TICKS = 2000;

void BM_GameTickPlayerOnly(benchmark::State& state) {
    // The settings the game reads stay in a folder of the benchmark's own.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "velarkin-tick-bench";
    std::filesystem::create_directories(home);
    ::setenv("RACING_CONFIG_DIR", home.c_str(), 1);
    client::app::ClientConfig config;
    config.no_update = true;
    config.no_sound = true;
    auto game = client::app::Game::create(config, std::nullopt);
    game->tuning.car_params = game->tuning.stock_params;
    game->session_records.watch_replay = client::testing::test_loop_golden_lap();
    game->session.emplace();
    client::session::Session& s = *game->session;
    s.track = client::testing::test_loop_track();
    for (auto _ : state) {
        state.PauseTiming();
        s.run = game::race::RunState::at_start(game->tuning.car_params, *s.track);
        s.this_run.inputs.clear();
        s.this_run.first_unsent = s.this_run.acked_inputs = 0;
        s.this_run.resend_at = 0;
        state.ResumeTiming();
        for (std::size_t t = 0; t < STRETCH_TICKS; ++t) game->tick();
        benchmark::DoNotOptimize(s.run->car.position);
    }
    if (s.run->ticks != STRETCH_TICKS) state.SkipWithError("the tick did not step the run");
}

void BM_BareRaceTick(benchmark::State& state) {
    const auto params = game::sim::car::CarParams::gt_v10();
    const auto track = client::testing::test_loop_track();
    const game::race::Replay& replay = client::testing::test_loop_golden_lap();
    game::race::RunState run = game::race::RunState::at_start(params, *track);
    for (auto _ : state) {
        state.PauseTiming();
        run = game::race::RunState::at_start(params, *track);
        state.ResumeTiming();
        for (std::size_t t = 0; t < STRETCH_TICKS; ++t)
            benchmark::DoNotOptimize(game::race::tick(params, *track, run, replay.inputs[t].decode()));
        benchmark::DoNotOptimize(run.car.position);
    }
}

BENCHMARK(BM_GameTickPlayerOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRaceTick)->Unit(benchmark::kMillisecond);

}  // namespace
