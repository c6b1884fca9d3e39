// What the sync step of a scene update costs for 10,000 rigid bodies, each
// with one collider child, when nothing changed against when every body has
// one changed property (a damping, which the engine takes as it is, or a
// mass, which makes it recompute the body's mass), in one run; 3D and 2D.
// The goal: the clean sync costs at most 1/10 of the changed one. Only the
// graph's measured sync time counts (manual time); the worlds do not step.
// Between the syncs the graph updates every node, as a frame does.

#include <benchmark/benchmark.h>

#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"

namespace {

namespace scene = kelvane_impl::scene;
using scene::graph::Graph;

constexpr int synced_body_count = 10'000;
constexpr float sync_frame_dt = 1.0f / 60.0f;  // s

enum SyncChange : int { NoChange = 0, DampingChanged = 1, MassChanged = 2 };

// A fixed count: a clean sync is too short a measure of how long to run,
// since every iteration also updates all 20,000 nodes (tens of ms).
constexpr int sync_iterations = 30;

template <class Body, class Collider>
void sync_bodies_bench(benchmark::State& state) {
    Graph graph;
    std::vector<scene::node::NodeHandle> bodies;
    for (int i = 0; i < synced_body_count; ++i) {
        Body body(scene::base::BaseBuilder().with_name("Body").build_base());
        // Apart, so no pair touches.
        body.base.local_transform_mut().set_local_position(
            glm::vec3(3.0f * static_cast<float>(i), 0.0f, 0.0f));
        const auto body_handle = graph.add_node(scene::node::Node(std::move(body)));
        const auto collider_handle = graph.add_node(
            scene::node::Node(Collider(scene::base::BaseBuilder().with_name("Collider").build_base())));
        graph.link_nodes(collider_handle, body_handle);
        bodies.push_back(body_handle);
    }
    scene::graph::GraphUpdateSwitches switches;
    switches.physics = false;
    switches.physics2d = false;
    // Two updates: bodies first, colliders on their bodies next.
    graph.update(glm::vec2(0.0f), sync_frame_dt, switches);
    graph.update(glm::vec2(0.0f), sync_frame_dt, switches);
    const auto change = static_cast<SyncChange>(state.range(0));
    float value = 0.0f;
    for (auto _ : state) {
        value = value == 0.5f ? 1.0f : 0.5f;
        // Clean bodies are not reached for change at all: a node handed out
        // for change counts as changed until its next sync.
        for (const auto handle : bodies) {
            if (change == NoChange) break;
            Body& body = *graph[handle].template cast_mut<Body>();
            if (change == DampingChanged) body.lin_damping.set_value_and_mark(value);
            if (change == MassChanged) body.mass.set_value_and_mark(value);
        }
        graph.update(glm::vec2(0.0f), sync_frame_dt, switches);
        state.SetIterationTime(std::chrono::duration<double>(graph.performance_statistics.sync_time).count());
    }
    state.SetItemsProcessed(state.iterations() * synced_body_count);
}

void BM_Sync3DBodies(benchmark::State& state) {
    sync_bodies_bench<scene::rigidbody::RigidBody, scene::collider::Collider>(state);
}
BENCHMARK(BM_Sync3DBodies)
    ->Arg(NoChange)
    ->Arg(DampingChanged)
    ->Arg(MassChanged)
    ->UseManualTime()
    ->Iterations(sync_iterations)
    ->Unit(benchmark::kMicrosecond);

void BM_Sync2DBodies(benchmark::State& state) {
    sync_bodies_bench<scene::dim2::rigidbody::RigidBody, scene::dim2::collider::Collider>(state);
}
BENCHMARK(BM_Sync2DBodies)
    ->Arg(NoChange)
    ->Arg(DampingChanged)
    ->Arg(MassChanged)
    ->UseManualTime()
    ->Iterations(sync_iterations)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
