// How the glTF import's node-name pass and its key reduction grow with their
// input. The goal for both is ten times the input in at most twelve times the
// time: run the two sizes of each in one go and compare.
//
// Names: chains of nodes of one name side by side, every level of them alike
// (each level's nodes differ only by the chain's head), at 100 and 1,000
// levels. Siblings: 40,000 and 80,000 nodes all named "A" under the foot of
// a 1,000-deep chain of distinct names; the goal is under 2 s at 80,000
// (they once climbed the whole chain, 7.5 s and 765 MB for the load). Keys: a zigzag, every key a peak the
// reduction keeps, at 30,000 and 300,000 keys.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvane-impl/resource/gltf/names.hpp"
#include "kelvane-impl/resource/gltf/simplify.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace {

namespace scene = kelvane_impl::scene;

// Forty chains, each under a head of its own name, `depth` nodes named "Bone".
scene::graph::Graph chains_of_one_name(std::size_t depth) {
    auto graph = scene::graph::Graph::create();
    for (int chain = 0; chain < 40; ++chain) {
        scene::node::NodeHandle above =
            scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("Head" + std::to_string(chain)))
                .build(graph);
        for (std::size_t level = 0; level < depth; ++level) {
            const auto node =
                scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("Bone")).build(graph);
            graph.link_nodes(node, above);
            above = node;
        }
    }
    return graph;
}

void BM_NodeNamePass(benchmark::State& state) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = chains_of_one_name(depth);
        state.ResumeTiming();
        kelvane_impl::resource::gltf::make_names_unique(graph);
        // Tearing the graph down is no part of the pass.
        state.PauseTiming();
        benchmark::DoNotOptimize(graph.node_count());
        graph = scene::graph::Graph();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(40 * depth));
}
BENCHMARK(BM_NodeNamePass)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// `count` nodes named "A" under the foot of a chain of 1,000 distinct names.
scene::graph::Graph siblings_under_a_deep_chain(std::size_t count) {
    auto graph = scene::graph::Graph::create();
    scene::node::NodeHandle above;
    for (int level = 0; level < 1000; ++level) {
        const auto node =
            scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("Link" + std::to_string(level)))
                .build(graph);
        if (level > 0) graph.link_nodes(node, above);
        above = node;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto node = scene::pivot::PivotBuilder(scene::base::BaseBuilder().with_name("A")).build(graph);
        graph.link_nodes(node, above);
    }
    return graph;
}

void BM_SiblingsNamePass(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = siblings_under_a_deep_chain(count);
        state.ResumeTiming();
        kelvane_impl::resource::gltf::make_names_unique(graph);
        state.PauseTiming();
        benchmark::DoNotOptimize(graph.node_count());
        graph = scene::graph::Graph();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_SiblingsNamePass)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

void BM_KeyReduction(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<kelvane_math::curve::CurveKey> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys.push_back({kelvane_core::uuid::Uuid::new_v4(), static_cast<float>(i) / 30.0f,
                        static_cast<float>(i % 2),
                        kelvane_math::curve::CurveKeyKind(kelvane_math::curve::kind::Linear{})});
    }
    for (auto _ : state) {
        auto kept = kelvane_impl::resource::gltf::simplify_keys(keys, 0.001f, 0.5f);
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_KeyReduction)->Arg(30'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

}  // namespace
