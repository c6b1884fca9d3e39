// What a frame of a large scene costs in the graph's hierarchy work when few
// nodes moved: process_node_messages after 1,000 leaf moves in a 100,000-node
// graph, against update_hierarchical_data_recursively from the root over the
// same graph (what recomputing everything would cost), measured in the same
// run. The goal is at most 10% of the whole-graph pass; the "ratio" counter
// of the combined benchmark gives it directly.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

using kelvane_impl::scene::base::BaseBuilder;
using kelvane_impl::scene::graph::Graph;
using kelvane_impl::scene::graph::GraphUpdateSwitches;
using kelvane_impl::scene::graph::NodeHandle;
using kelvane_impl::scene::pivot::PivotBuilder;

constexpr int group_count = 100;
constexpr int leaves_per_group = 999;  // with the groups and the root: 100,001 nodes
constexpr int moved_leaves = 1000;

struct BenchScene {
    Graph graph = Graph::create();
    std::vector<NodeHandle> leaves;
};

BenchScene& bench_scene() {
    static BenchScene scene = [] {
        BenchScene s;
        for (int g = 0; g < group_count; ++g) {
            std::vector<NodeHandle> children;
            for (int l = 0; l < leaves_per_group; ++l) {
                children.push_back(
                    s.graph.add_node(PivotBuilder(BaseBuilder().with_name("Leaf")).build_node()));
            }
            s.leaves.insert(s.leaves.end(), children.begin(), children.end());
            s.graph.add_node(
                PivotBuilder(BaseBuilder().with_name("Group").with_children(children)).build_node());
        }
        s.graph.update({1920.0f, 1080.0f}, 0.0f, GraphUpdateSwitches{});
        return s;
    }();
    return scene;
}

// Every 100th leaf moves a little, so the moves spread over every group.
void move_leaves(BenchScene& scene, float offset) {
    const std::size_t stride = scene.leaves.size() / moved_leaves;
    for (int i = 0; i < moved_leaves; ++i) {
        scene.graph[scene.leaves[i * stride]].base_mut().local_transform_mut().set_local_position(
            {offset, 0, 0});
    }
}

double seconds_of(auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProcessNodeMessagesAfterLeafMoves(benchmark::State& state) {
    BenchScene& scene = bench_scene();
    float offset = 0.0f;
    for (auto _ : state) {
        move_leaves(scene, offset += 1.0f);
        state.SetIterationTime(seconds_of([&] { scene.graph.process_node_messages(); }));
    }
}
BENCHMARK(BM_ProcessNodeMessagesAfterLeafMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UpdateHierarchicalDataFromRoot(benchmark::State& state) {
    BenchScene& scene = bench_scene();
    for (auto _ : state) scene.graph.update_hierarchical_data_for(scene.graph.root());
}
BENCHMARK(BM_UpdateHierarchicalDataFromRoot)->Unit(benchmark::kMicrosecond);

// Both in each iteration; "ratio" is the messages' share of the full pass.
void BM_MessagesAgainstFullHierarchy(benchmark::State& state) {
    BenchScene& scene = bench_scene();
    float offset = 0.0f;
    double messages = 0.0;
    double full = 0.0;
    for (auto _ : state) {
        move_leaves(scene, offset += 1.0f);
        messages += seconds_of([&] { scene.graph.process_node_messages(); });
        full += seconds_of([&] { scene.graph.update_hierarchical_data_for(scene.graph.root()); });
    }
    state.counters["messages_us"] =
        benchmark::Counter(messages * 1e6 / static_cast<double>(state.iterations()));
    state.counters["full_us"] = benchmark::Counter(full * 1e6 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(full > 0.0 ? messages / full : 0.0);
}
BENCHMARK(BM_MessagesAgainstFullHierarchy)->Unit(benchmark::kMillisecond);

}  // namespace
