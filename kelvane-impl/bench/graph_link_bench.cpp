// What building a deep chain through link_nodes costs: every node is added
// under the root, then linked under the one before it, so each link's parent
// is the deepest node so far. A 100,000-deep chain against a 10,000-deep one,
// measured in the same run; linear linking gives about 10×, the goal is at
// most 12× (the "ratio" counter of the combined benchmark).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace graph_link_bench {

using kelvane_impl::scene::base::BaseBuilder;
using kelvane_impl::scene::graph::Graph;
using kelvane_impl::scene::graph::NodeHandle;
using kelvane_impl::scene::pivot::PivotBuilder;

// Seconds spent in link_nodes alone while a chain of `depth` is built.
double link_chain_seconds(int depth) {
    Graph graph = Graph::create();
    std::vector<NodeHandle> nodes;
    nodes.reserve(static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i)
        nodes.push_back(graph.add_node(PivotBuilder(BaseBuilder().with_name("Link")).build_node()));
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 1; i < nodes.size(); ++i) graph.link_nodes(nodes[i], nodes[i - 1]);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(graph.root());
    return seconds;
}

void BM_LinkDeepChain(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(link_chain_seconds(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LinkDeepChain)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both depths in one run; "ratio" is the deep chain's time over the
// shallow one's.
void BM_LinkDeepChainRatio(benchmark::State& state) {
    double shallow = 0;
    double deep = 0;
    for (auto _ : state) {
        shallow += link_chain_seconds(10'000);
        deep += link_chain_seconds(100'000);
        state.SetIterationTime(deep);
    }
    state.counters["ratio"] = shallow > 0 ? deep / shallow : 0;
}
BENCHMARK(BM_LinkDeepChainRatio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace graph_link_bench
