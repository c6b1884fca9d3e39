// One frame of a particle system of 10,000 live particles: its update and
// its collection for one observer (distances, the back-to-front sort and the
// quads pushed), against the baseline of std::stable_sort of the same
// 10,000 distances on their own. The goal is the frame at three times the
// baseline or less, measured in the same run. Particles never die here
// (lifetime far beyond the run) and no emitter spawns, so every frame moves,
// sorts and pushes the same 10,000; the storage keeps its room between
// frames, so the figures are the node's own work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/tests/support/merging_storage.hpp"

namespace particle_system_bench {

using namespace kelvane_impl::scene;
constexpr std::size_t live = 10000;

// 10,000 particles scattered through a 20 m cube by a fixed sequence.
std::vector<particle_system::Particle> scattered() {
    particle_system::ParticleSystemRng rng(2026);
    std::vector<particle_system::Particle> list(live);
    for (auto& p : list) {
        p.position = {rng.in_range(-10.0f, 10.0f), rng.in_range(-10.0f, 10.0f), rng.in_range(-10.0f, 10.0f)};
        p.velocity = {rng.in_range(-0.01f, 0.01f), rng.in_range(-0.01f, 0.01f), rng.in_range(-0.01f, 0.01f)};
        p.initial_lifetime = 1.0e9f;
        p.size = 0.1f;
    }
    return list;
}

kelvane_impl::renderer::ObserverInfo observer() {
    kelvane_impl::renderer::ObserverInfo info;
    info.observer_position = {3.0f, 2.0f, 25.0f};
    info.view_matrix = glm::lookAt(info.observer_position, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    return info;
}

void BM_ParticleSystemFrame(benchmark::State& state) {
    particle_system::ParticleSystem system = particle_system::ParticleSystemBuilder(base::BaseBuilder())
                                                 .with_visible_distance(1000.0f)
                                                 .build_particle_system();
    system.replace_particles(scattered());
    graph::Graph graph;
    kelvane_impl::renderer::cache::DynamicSurfaceCache surfaces;
    kelvane_impl::testing::MergingStorage storage;
    const auto info = observer();
    const kelvane_core::sstorage::ImmutableString pass("Forward");
    for (auto _ : state) {
        storage.start_frame();
        system.step(1.0f / 60.0f);
        kelvane_impl::renderer::RenderContext context{info, storage, graph, pass, surfaces};
        system.collect_render_data(context);
        benchmark::DoNotOptimize(storage.batches().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * live));
}
BENCHMARK(BM_ParticleSystemFrame)->Unit(benchmark::kMicrosecond);

void BM_StableSortOfTheDistances(benchmark::State& state) {
    const auto particles = scattered();
    const glm::vec3 eye = observer().observer_position;
    std::vector<float> distances(live);
    for (std::size_t i = 0; i < live; ++i) {
        const glm::vec3 d = eye - particles[i].position;
        distances[i] = glm::dot(d, d);
    }
    std::vector<float> sorted(live);
    for (auto _ : state) {
        sorted = distances;
        std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * live));
}
BENCHMARK(BM_StableSortOfTheDistances)->Unit(benchmark::kMicrosecond);

}  // namespace particle_system_bench
