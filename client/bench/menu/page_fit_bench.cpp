// What fitting a page to its card costs: `Menu::look` of the Controls page
// (35 actions, the longest list) built as it is, against the same page fitted
// to the lines a 1920 × 1080 window holds (three rows given up) and to a
// 1280 × 720 one (down to the least rows, and drawn smaller for its width),
// in the same run. Pages are rebuilt a few times per frame; the goal is
// that a fitted page costs at most four unfitted ones (`per_unfitted`).

#include <benchmark/benchmark.h>

#include <chrono>

#include "client/menu/menu.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace {

double look_seconds(client::menu::Menu& menu, const client::menu::MenuEnv& env, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) benchmark::DoNotOptimize(menu.look(env));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ControlsPageFitted(benchmark::State& state) {
    client::menu::testing::EnvParts parts;
    client::menu::MenuEnv fitted = parts.env();
    fitted.page_lines = static_cast<std::size_t>(state.range(0));
    fitted.page_columns = static_cast<std::size_t>(state.range(1));
    const client::menu::MenuEnv unfitted = parts.env();
    client::menu::Menu menu;
    menu.screen = client::menu::Screen::Controls;
    menu.group_cursor = 20;
    double with = 0.0;
    double without = 0.0;
    for (auto _ : state) {
        with += look_seconds(menu, fitted, 1);
        state.PauseTiming();
        without += look_seconds(menu, unfitted, 1);
        state.ResumeTiming();
    }
    state.counters["per_unfitted"] = without > 0.0 ? with / without : 0.0;
}
// {lines, columns}: a window that holds the page, 1920 × 1080, 1280 × 720.
BENCHMARK(BM_ControlsPageFitted)->Args({40, 107})->Args({26, 107})->Args({15, 69});

}  // namespace
