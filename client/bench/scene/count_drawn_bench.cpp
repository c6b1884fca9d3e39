// What the frame's watch on the drawn surfaces costs against the scene
// graph's own update of the same frame, in the same run: test_loop loaded
// with pretty mode on and batched, as the game shows it. The goal is the
// count at most a tenth of the update; the counter `count_share` is their
// ratio, measured over the same number of rounds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "client/scene/assets.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-graph/mapping.hpp"
#include "kelvane-impl/resource/gltf/import.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-resource/io.hpp"

namespace {

namespace ks = kelvane_impl::scene;
using kelvane_impl::resource::model::Model;
using kelvane_impl::resource::model::ModelResource;

struct Shown {
    ks::Scene scene = ks::Scene::create();
    client::MapNodes nodes;
};

// test_loop's model imported as the resource loader imports it, and the
// track scene built on it.
std::unique_ptr<Shown> test_loop() {
    std::filesystem::current_path(common::testing::source_dir());
    const std::filesystem::path path = "data/maps/test_loop/map.glb";
    const std::vector<std::uint8_t> bytes = client::assets::read(path);
    auto io = std::make_shared<kelvane_resource::FsResourceIo>();
    kelvane_impl::resource::gltf::ImportContext context{
        path,
        {},
        io,
        kelvane_resource::ResourceManager(std::make_shared<kelvane_core::task::TaskPool>(1), io),
        true};
    ks::Scene source = ks::Scene::create();
    const auto imported = kelvane_core::task::block_on(
        kelvane_impl::resource::gltf::import_from_slice(bytes, source.graph, context, std::nullopt));
    if (!imported) common::panic("test_loop imports");
    const ModelResource model = ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, std::move(source)));
    auto track = game::track::Track::from_glb(bytes, "test_loop", path.string());
    if (!track) common::panic(track.error().message);
    auto shown = std::make_unique<Shown>();
    auto nodes = client::map_render::finish_load(shown->scene, model, *track, path, "test_loop", bytes, true,
                                                 true, false, false);
    if (!nodes) common::panic(nodes.error().message);
    shown->nodes = std::move(*nodes);
    return shown;
}

void BM_CountDrawnAgainstTheGraphUpdate(benchmark::State& state) {
    const std::unique_ptr<Shown> shown = test_loop();
    ks::graph::Graph& graph = shown->scene.graph;
    const client::surface_look::Drawn at_load = client::surface_look::count_drawn(graph, shown->nodes.root);
    if (at_load.with_detail == 0) common::panic("test_loop draws with detail in pretty mode");
    using Clock = std::chrono::steady_clock;
    Clock::duration counting{}, updating{};
    for (auto _ : state) {
        const auto began = Clock::now();
        benchmark::DoNotOptimize(client::surface_look::count_drawn(graph, shown->nodes.root));
        const auto counted = Clock::now();
        graph.update({1280.0f, 720.0f}, 1.0f / 60.0f, ks::graph::GraphUpdateSwitches{});
        const auto updated = Clock::now();
        counting += counted - began;
        updating += updated - counted;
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
