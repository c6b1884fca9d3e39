// What reading a scene file costs beyond parsing its bytes: a 10,000-node
// binary scene (pivots in groups of 100, each with a position) read into a
// default scene through the engine's node registry, against
// `Visitor::load_from_memory` of the same bytes alone, measured in the same
// run. The goal is a whole read (parse and scene) of at most 3 times the
// parse; the "ratio" counter of the combined benchmark gives it directly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/manager.hpp"

// A named namespace: the benchmarks are built as one unit.
namespace scene_file_bench {

namespace kv = kelvane_core::visitor;
using kelvane_impl::scene::Scene;
using kelvane_impl::scene::base::BaseBuilder;
using kelvane_impl::scene::graph::NodeHandle;
using kelvane_impl::scene::pivot::PivotBuilder;

constexpr int group_count = 100;
constexpr int leaves_per_group = 99;  // with the groups and the root: 10,001 nodes

struct SceneFile {
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<kelvane_impl::script::SerializationContext> context =
        std::make_shared<kelvane_impl::script::SerializationContext>();
    std::shared_ptr<kelvane_resource::ResourceManager> resources =
        std::make_shared<kelvane_resource::ResourceManager>(
            std::make_shared<kelvane_core::task::TaskPool>(1, "scene-file-bench"));
};

SceneFile& scene_file() {
    static SceneFile file = [] {
        SceneFile f;
        kelvane_impl::scene::register_builtin_node_kinds(f.context->node_constructors);
        kelvane_impl::scene::skybox::register_built_in_faces(f.resources->state()->built_in_resources);
        Scene scene = Scene::create();
        for (int g = 0; g < group_count; ++g) {
            std::vector<NodeHandle> children;
            for (int l = 0; l < leaves_per_group; ++l) {
                const NodeHandle leaf = PivotBuilder(BaseBuilder().with_name("Post")).build(scene.graph);
                scene.graph[leaf].base_mut().local_transform_mut().set_local_position(
                    {static_cast<float>(l), 0.0f, static_cast<float>(g)});
                children.push_back(leaf);
            }
            const NodeHandle group = PivotBuilder(BaseBuilder().with_name("Sector")).build(scene.graph);
            for (const NodeHandle child : children) scene.graph.link_nodes(child, group);
        }
        kv::Visitor writer;
        if (!scene.visit(writer)) std::abort();
        f.bytes = *writer.save_binary_to_memory();
        return f;
    }();
    return file;
}

kv::Visitor parse(const SceneFile& file) {
    auto reader = kv::Visitor::load_from_memory(file.bytes);
    if (!reader) std::abort();
    return std::move(*reader);
}

// The whole read: the bytes parsed, then visited into a default scene.
Scene read(const SceneFile& file) {
    kv::Visitor reader = parse(file);
    reader.blackboard.register_object(file.context);
    reader.blackboard.register_object(file.resources);
    Scene scene;
    if (!scene.visit(reader)) std::abort();
    return scene;
}

// The calling thread's processor time: the read is single-threaded, and on
// a shared machine the wall clock mostly measures the neighbours.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_of(auto&& work) {
    const double start = thread_seconds();
    work();
    return thread_seconds() - start;
}

void BM_LoadFromMemory(benchmark::State& state) {
    const SceneFile& file = scene_file();
    for (auto _ : state) benchmark::DoNotOptimize(parse(file));
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(file.bytes.size()));
}
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);

void BM_ReadScene(benchmark::State& state) {
    const SceneFile& file = scene_file();
    for (auto _ : state) benchmark::DoNotOptimize(read(file));
}
BENCHMARK(BM_ReadScene)->Unit(benchmark::kMillisecond);

// Both in each iteration, in processor time; "ratio" is the whole read over
// the parse alone.
void BM_ReadAgainstParse(benchmark::State& state) {
    const SceneFile& file = scene_file();
    double parse_seconds = 0.0;
    double read_seconds = 0.0;
    for (auto _ : state) {
        parse_seconds += seconds_of([&] { benchmark::DoNotOptimize(parse(file)); });
        read_seconds += seconds_of([&] { benchmark::DoNotOptimize(read(file)); });
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = benchmark::Counter(parse_seconds * 1e3 / iterations);
    state.counters["read_ms"] = benchmark::Counter(read_seconds * 1e3 / iterations);
    state.counters["ratio"] = benchmark::Counter(parse_seconds > 0.0 ? read_seconds / parse_seconds : 0.0);
}
BENCHMARK(BM_ReadAgainstParse)->Unit(benchmark::kMillisecond);

}  // namespace scene_file_bench
