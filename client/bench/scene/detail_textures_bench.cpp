// What making every surface look's detail texture costs on one worker and
// on four, in the same run: the goal is four workers at most 35 % of one
// worker's time. Grass (49 blade cells a texel) and Poured (70 arcs a
// texel, twice) are the costliest patterns and are timed on their own.
// Each texture is made afresh, bypassing the process-wide cache.

#include <benchmark/benchmark.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "client/scene/texture_needs.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "common/log.hpp"

namespace {

void make_every_look_key() {
    const auto keys = client::scene::texture_needs::detail_set();
    tbb::parallel_for(std::size_t{0}, keys.size(), [&](std::size_t i) {
        benchmark::DoNotOptimize(client::scene::detail_textures::make_entry(keys[i].first, keys[i].second));
    });
}

void BM_MakeAllLookKeys(benchmark::State& state) {
    common::log::set_filter("warn");
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) arena.execute(make_every_look_key);
}
BENCHMARK(BM_MakeAllLookKeys)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MakeOnePattern(benchmark::State& state) {
    common::log::set_filter("warn");
    const auto pattern = static_cast<client::scene::detail_textures::Pattern>(state.range(0));
    tbb::task_arena arena(4);
    for (auto _ : state)
        arena.execute(
            [&] { benchmark::DoNotOptimize(client::scene::detail_textures::make_entry(pattern, 0.001f)); });
    state.SetLabel(std::string(client::scene::detail_textures::name_of(pattern)));
}
BENCHMARK(BM_MakeOnePattern)
    ->Arg(static_cast<int>(client::scene::detail_textures::Pattern::Grass))
    ->Arg(static_cast<int>(client::scene::detail_textures::Pattern::Poured))
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
