// What the frame's watch on the drawn surfaces costs against the scene
// graph's own update of the same frame, in the same run: test_loop loaded
// with pretty mode on and batched, as the game shows it. The goal is the
// count at most a tenth of the update; the counter `count_share` is their
// ratio, measured over the same number of rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/tests/scene/test_loop_scene.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/graph/context.hpp"

namespace {

namespace ks = kelvane_impl::scene;

void BM_CountDrawnAgainstTheGraphUpdate(benchmark::State& state) {
    std::filesystem::current_path(common::testing::source_dir());
    const auto shown = client::testing::test_loop_scene(true);
    ks::graph::Graph& graph = shown->scene.graph;
    const client::scene::surface_look::Drawn at_load =
        client::scene::surface_look::count_drawn(graph, shown->nodes.root);
    if (at_load.with_detail == 0) common::panic("test_loop draws with detail in pretty mode");
    using Clock = std::chrono::steady_clock;
    // Each interval below holds one read of the clock, about 30 ns: an eighth
    // of a count, a hundredth of an update. Its cost, the least of many
    // back-to-back reads, is taken out of both sides.
    Clock::duration clock_read = Clock::duration::max();
    for (int i = 0; i < 1000; ++i) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        clock_read = std::min(clock_read, b - a);
    }
    Clock::duration counting{}, updating{};
    for (auto _ : state) {
        const auto began = Clock::now();
        benchmark::DoNotOptimize(client::scene::surface_look::count_drawn(graph, shown->nodes.root));
        const auto counted = Clock::now();
        graph.update({1280.0f, 720.0f}, 1.0f / 60.0f, ks::graph::GraphUpdateSwitches{});
        const auto updated = Clock::now();
        counting += counted - began - clock_read;
        updating += updated - counted - clock_read;
    }
    state.counters["surfaces"] = static_cast<double>(at_load.surfaces);
    state.counters["with_detail"] = static_cast<double>(at_load.with_detail);
    state.counters["count_us"] =
        std::chrono::duration<double, std::micro>(counting).count() / static_cast<double>(state.iterations());
    state.counters["update_us"] =
        std::chrono::duration<double, std::micro>(updating).count() / static_cast<double>(state.iterations());
    state.counters["count_share"] =
        std::chrono::duration<double>(counting).count() / std::chrono::duration<double>(updating).count();
}
BENCHMARK(BM_CountDrawnAgainstTheGraphUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
