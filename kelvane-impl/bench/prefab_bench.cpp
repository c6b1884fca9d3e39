// What bringing a loaded scene in line with its prefab costs against placing
// the prefab anew: resolving a scene of 100 unchanged instances of a 50-node
// prefab (inheriting every property, checking integrity, rewriting inherited
// handles) against instantiating those 100 instances into an empty scene,
// measured in the same run. The goal is a resolution at most 3 times the
// instantiation; the "ratio" counter of the combined benchmark gives it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/resolve.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace prefab_bench {

namespace scene = kelvane_impl::scene;
using kelvane_impl::resource::model::Model;
using kelvane_impl::resource::model::ModelResource;
using scene::Scene;
using scene::base::BaseBuilder;
using scene::graph::NodeHandle;

constexpr int prefab_nodes = 50;
constexpr int instances = 100;

// Ten branches of five: each branch a cube mesh under which four pivots
// hang in a chain, each pivot naming its branch's mesh in a property.
ModelResource prefab() {
    Scene model;
    scene::pivot::PivotBuilder(BaseBuilder().with_name("Prefab")).build(model.graph);
    const scene::mesh::Surface cube;
    int made = 1;
    while (made < prefab_nodes) {
        const NodeHandle mesh = scene::mesh::MeshBuilder(BaseBuilder().with_name("Branch"))
                                    .with_surfaces({cube})
                                    .build(model.graph);
        ++made;
        NodeHandle parent = mesh;
        for (int i = 0; i < 4 && made < prefab_nodes; ++i, ++made) {
            const NodeHandle leaf =
                scene::pivot::PivotBuilder(BaseBuilder().with_name("Leaf")).build(model.graph);
            model.graph.link_nodes(leaf, parent);
            model.graph[leaf].base_mut().properties.set_value_and_mark({scene::base::Property{
                "branch", scene::base::PropertyValue(scene::base::property_value::NodeHandle{mesh})}});
            parent = leaf;
        }
    }
    return ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseHandles, std::move(model)));
}

Scene placed(const ModelResource& model) {
    Scene scene = Scene::create();
    for (int i = 0; i < instances; ++i) (void)scene::graph::instantiate(model, scene);
    return scene;
}

double seconds_of(auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void quiet() {
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, false);
}

void BM_InstantiatePrefabs(benchmark::State& state) {
    quiet();
    const ModelResource model = prefab();
    for (auto _ : state) benchmark::DoNotOptimize(placed(model));
}
BENCHMARK(BM_InstantiatePrefabs)->Unit(benchmark::kMillisecond);

void BM_ResolveUnchangedPrefabs(benchmark::State& state) {
    quiet();
    const ModelResource model = prefab();
    Scene scene = placed(model);
    for (auto _ : state) scene.graph.resolve();
}
BENCHMARK(BM_ResolveUnchangedPrefabs)->Unit(benchmark::kMillisecond);

// Both in each iteration; "ratio" is resolution over instantiation.
void BM_ResolveAgainstInstantiate(benchmark::State& state) {
    quiet();
    const ModelResource model = prefab();
    Scene scene = placed(model);
    double instantiate = 0.0;
    double resolve = 0.0;
    for (auto _ : state) {
        instantiate += seconds_of([&] { benchmark::DoNotOptimize(placed(model)); });
        resolve += seconds_of([&] { scene.graph.resolve(); });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["instantiate_ms"] = benchmark::Counter(instantiate * 1e3 / n);
    state.counters["resolve_ms"] = benchmark::Counter(resolve * 1e3 / n);
    state.counters["ratio"] = benchmark::Counter(instantiate > 0.0 ? resolve / instantiate : 0.0);
}
BENCHMARK(BM_ResolveAgainstInstantiate)->Unit(benchmark::kMillisecond);

}  // namespace prefab_bench
