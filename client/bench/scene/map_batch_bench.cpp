// What the track batching costs for many small meshes against few large
// ones holding the same triangles, in the same run: a field of 1,000,000
// triangles as 5,000 meshes of 200 against 50 meshes of 20,000. The goal is
// the many small meshes in at most 1.5 times the time of the few large ones;
// both end as one mesh per kind and cell (2 kinds × 2 cells here). The
// counters say how many meshes were drawn before and after.

#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/format.h>

#include "client/scene/batch/map_batch.hpp"
#include "client/scene/batch/synthetic_track.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"

namespace {

namespace ks = kelvane_impl::scene;

void BM_BatchField(benchmark::State& state) {
    // The shadow caster's shader is read from data/shaders.
    std::filesystem::current_path(common::testing::source_dir());
    client::scene::map_batch::synthetic::Field field;
    field.meshes = static_cast<std::size_t>(state.range(0));
    field.triangles = 1'000'000 / field.meshes;
    std::size_t meshes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ks::graph::Graph graph = ks::graph::Graph::create();
        const ks::graph::NodeHandle root = client::scene::map_batch::synthetic::build(graph, field);
        graph.update_hierarchical_data_for(graph.root());
        state.ResumeTiming();
        auto report = client::scene::map_batch::batch(graph, root, "bench", {}, game::sim::bodies::Pieces{},
                                                      client::scene::map_batch::Knobs{});
        if (!report) common::panic(report.error().message);
        if (report->meshes != 4) common::panic("the field ends as one mesh per kind and cell");
        meshes = report->meshes;
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        { const ks::graph::Graph gone = std::move(graph); }
        state.ResumeTiming();
    }
    state.counters["meshes_before"] = static_cast<double>(field.meshes);
    state.counters["meshes_after"] = static_cast<double>(meshes);
    state.SetLabel(fmt::format("{} meshes of {} triangles", field.meshes, field.triangles));
}
BENCHMARK(BM_BatchField)->Arg(5000)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
