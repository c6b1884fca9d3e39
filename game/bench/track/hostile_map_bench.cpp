// Maps from strangers with values no real track comes near are refused
// before any heavy work: each should take well under 100 ms, like a small
// ordinary map, however huge the map claims to be.

#include <benchmark/benchmark.h>

#include <string>

#include "common/log.hpp"
#include "game/tests/support/hostile_maps.hpp"
#include "game/track/track.hpp"

namespace {

void read_map(benchmark::State& state, const std::vector<std::uint8_t>& bytes, bool loads) {
    common::log::set_test_sink([](std::string_view, common::log::Level, std::string_view, void*) {}, nullptr);
    for (auto _ : state) {
        const auto track = game::track::Track::from_glb(bytes, "m", "bench");
        if (track.has_value() != loads) state.SkipWithError("the map did not read as expected");
        benchmark::DoNotOptimize(track);
    }
    common::log::set_test_sink(nullptr, nullptr);
    state.SetLabel(loads ? "loads" : "refused");
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_OrdinaryMap", [](benchmark::State& state) {
        read_map(state, game::tests::ordinary_map(), true);
    })->Unit(benchmark::kMillisecond);
    for (const game::tests::HostileMap& map : game::tests::hostile_maps()) {
        benchmark::RegisterBenchmark(("BM_HostileMap/" + map.what).c_str(), [bytes = map.bytes](
                                                                                benchmark::State& state) {
            read_map(state, bytes, false);
        })->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
