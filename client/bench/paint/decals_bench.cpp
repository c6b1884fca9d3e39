// What painting a car's decal layer costs: building the body map, which the
// first car with decals in a session waits for (`BM_BuildBodyMap`);
// `decals::bake` of the test look client/tests/looks/decals.json on one
// oneTBB thread and on four (the goal
// is four at most 0.7 times one, same run: `BM_BakeFourThreadsAgainstOne`'s
// `four_over_one`), and a poll of a picture that is not painted yet (a lock
// and a look; `Painter.APollWithNothingReadyAllocatesNothing` shows it
// allocates nothing). Offline: the site's logo and font are blank, as a game
// without its website paints them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <tbb/task_arena.h>

#include "client/content/car_parts.hpp"
#include "client/paint/decals/bake.hpp"
#include "client/paint/decals/sources.hpp"
#include "client/paint/painter/painter.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/style/car_style_json.hpp"

namespace decals_bench {

const game::wire::style::CarStyle& look() {
    static const game::wire::style::CarStyle style = [] {
        std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/client/tests/looks/decals.json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        game::json::PullParser p(text);
        auto s = game::wire::style::car_style_from_json(p);
        if (!s) throw std::runtime_error("client/tests/looks/decals.json does not read");
        client::paint::decals::set_site("http://127.0.0.1:1");
        return *s;
    }();
    return style;
}

void BM_BuildBodyMap(benchmark::State& state) {
    const client::content::CarPart& body = client::content::sculpted_part("body_new_uv_unwrap");
    for (auto _ : state) {
        auto map = client::paint::decals::build_body_map(body);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_BuildBodyMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BakeDecalsJson(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto& body = client::paint::decals::body_map();
    const auto& style = look();
    tbb::task_arena arena(threads);
    for (auto _ : state)
        arena.execute([&] {
            auto layer = client::paint::decals::bake(body, style.decals, "ANN", 7, "DE");
            benchmark::DoNotOptimize(layer);
        });
    state.counters["threads"] = threads;
}
BENCHMARK(BM_BakeDecalsJson)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bake on one thread and one on four, in turn, each iteration: the
// iteration's time is the four threads', and `four_over_one` the ratio of
// the two in the same run (the goal is at most 0.7).
void BM_BakeFourThreadsAgainstOne(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const auto& body = client::paint::decals::body_map();
    const auto& style = look();
    tbb::task_arena one(1), four(4);
    auto bake_on = [&](tbb::task_arena& arena) {
        const auto t0 = clock::now();
        arena.execute([&] {
            auto layer = client::paint::decals::bake(body, style.decals, "ANN", 7, "DE");
            benchmark::DoNotOptimize(layer);
        });
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    double one_s = 0.0, four_s = 0.0;
    for (auto _ : state) {
        one_s += bake_on(one);
        const double t = bake_on(four);
        four_s += t;
        state.SetIterationTime(t);
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["one_thread_ms"] = one_s / iterations * 1e3;
    state.counters["four_over_one"] = one_s > 0.0 ? four_s / one_s : 0.0;
}
BENCHMARK(BM_BakeFourThreadsAgainstOne)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PollNothingReady(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(client::paint::painter::painted_decal_layer(0x5eed));
}
BENCHMARK(BM_PollNothingReady);

}  // namespace decals_bench
