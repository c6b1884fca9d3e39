// What painting the HUD's ten standard headlines at 72 pixels costs: all ten
// on one thread, and all ten on a pool of four oneTBB threads the way the
// HUD paints them ahead, sharing one face. The goal is the four threads'
// time at most 0.5 times the one thread's, both measured in the same run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "client/hud/hud.hpp"
#include "client/paint/banner/banner.hpp"

namespace banner_bench {

const client::paint::GlyphFace& letter_face() {
    static const client::paint::GlyphFace face = [] {
        auto f = client::paint::GlyphFace::read(
            std::filesystem::path(VELARKIN_SOURCE_DIR) /
            "data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf");
        if (!f) throw std::runtime_error(f.error());
        return std::move(*f);
    }();
    return face;
}

client::paint::banner::Art paint_one(std::size_t i) {
    const auto& headline = client::hud::KNOWN_HEADLINES[i];
    return client::paint::banner::paint(headline.text, client::paint::banner::Tint(headline.tint),
                                        letter_face(), 72.0f);
}

void paint_all(int threads) {
    std::vector<std::optional<client::paint::banner::Art>> arts(client::hud::KNOWN_HEADLINES.size());
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_for(
            std::size_t(0), arts.size(), [&](std::size_t i) { arts[i] = paint_one(i); },
            tbb::simple_partitioner());
    });
    benchmark::DoNotOptimize(arts);
}

void BM_TenHeadlines72(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    (void)letter_face();
    for (auto _ : state) paint_all(threads);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_TenHeadlines72)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace banner_bench
