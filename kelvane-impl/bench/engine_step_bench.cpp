// What the engine adds to a step of a large scene: one fixed step of the
// headless engine (no plug-ins; tasks, scripts, the resource manager, model
// events and the scene stage) over a 10,000-node scene, against that
// scene's graph update alone, measured in the same run, interleaved.
// The goal is at most 1.15 times the graph update; the "ratio" counter of
// the combined benchmark gives it directly.
//
// The graph update it is set against is that of the engine's own scene, run
// on its own between two steps. Against a second, equal scene the figure
// was mostly where the two scenes' nodes lay in the heap: built one after
// the other, the first fills what earlier work left free and the second
// takes fresh memory, and on this machine that alone made one equal
// scene's update 1.13 to 1.23 times the other's, more than the margin the
// goal leaves. "SceneAgainstEqualScene" keeps that comparison in view.
//
// The scene has no scripts, so the script processor walks its nodes once
// and then not again while nothing reaches into them. "Touched" takes a
// node through the graph's mutable access before every step, as a plug-in
// moving something each step would, so that every step walks every node
// again: what a scene without scripts cost before the processor could skip.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace engine_step_bench {

using kelvane_impl::engine::Engine;
using kelvane_impl::engine::Executor;
using kelvane_impl::engine::Instant;
using kelvane_impl::engine::LoopController;
using kelvane_impl::scene::Scene;
using kelvane_impl::scene::base::BaseBuilder;
using kelvane_impl::scene::graph::GraphUpdateSwitches;
using kelvane_impl::scene::pivot::PivotBuilder;

constexpr float step = 1.0f / 120.0f;

// 100 groups of 99 leaves under the root: 10,000 nodes with it.
Scene make_scene() {
    Scene scene = Scene::create();
    for (int g = 0; g < 100; ++g) {
        auto group = PivotBuilder(BaseBuilder().with_name("Group")).build(scene.graph);
        for (int l = 0; l < 99; ++l) {
            auto leaf = PivotBuilder(BaseBuilder().with_name("Leaf")).build(scene.graph);
            scene.graph.link_nodes(leaf, group);
        }
    }
    scene.update({1.0f, 1.0f}, 0.0f, GraphUpdateSwitches{});
    return scene;
}

struct BenchEngine {
    Executor executor = Executor::from_params({});
    Engine& engine = executor.engine();
    bool running = true;
    LoopController controller = LoopController::headless(running);

    BenchEngine() {
        engine.scenes.add(make_scene());
        kelvane_impl::engine::register_scripted_scenes(engine.script_processor, engine.scenes,
                                                       engine.resource_manager);
    }
    // Reaches into the scene the way game code does, which may have given
    // a node a script.
    void touch_scene() {
        for (auto [handle, scene] : engine.scenes.pool_mut().pairs()) (void)scene.graph[scene.graph.root()];
    }
    // The graph update of the engine's scene and nothing else.
    void update_scene_alone() {
        for (auto [handle, scene] : engine.scenes.pool_mut().pairs())
            scene.update({1.0f, 1.0f}, step, GraphUpdateSwitches{});
    }
    // Exactly one step.
    void step_once() {
        Instant previous = engine.clock.now();
        float lag = step;
        kelvane_impl::engine::game_loop_iteration(engine, controller, previous, lag, step);
    }
};

// The calling thread's processor time: on a shared machine the wall clock
// also counts the time other programs took the core. Both the step and the
// graph update run on the calling thread.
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

void BM_EngineStep(benchmark::State& state) {
    BenchEngine bench;
    for (auto _ : state) bench.step_once();
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

void BM_SceneGraphUpdate(benchmark::State& state) {
    Scene scene = make_scene();
    for (auto _ : state) scene.update({1.0f, 1.0f}, step, GraphUpdateSwitches{});
}
BENCHMARK(BM_SceneGraphUpdate)->Unit(benchmark::kMicrosecond);

// Both in each iteration, on the same scene; "ratio" is the engine step
// over the graph update. The argument is 1 when the scene is touched before
// every step.
void BM_EngineStepAgainstGraphUpdate(benchmark::State& state) {
    const bool touched = state.range(0) != 0;
    BenchEngine bench;
    double engine = 0.0;
    double graph = 0.0;
    double scripts = 0.0;
    for (auto _ : state) {
        if (touched) bench.touch_scene();
        engine += seconds_of([&] { bench.step_once(); });
        scripts +=
            std::chrono::duration<double>(bench.engine.performance_statistics.scripts_update_time).count();
        graph += seconds_of([&] { bench.update_scene_alone(); });
    }
    const auto per_iteration = [&](double total) {
        return benchmark::Counter(total * 1e6 / static_cast<double>(state.iterations()));
    };
    state.counters["engine_us"] = per_iteration(engine);
    state.counters["graph_us"] = per_iteration(graph);
    // The script processor's share: its walk over every node when touched.
    state.counters["scripts_us"] = per_iteration(scripts);
    state.counters["ratio"] = benchmark::Counter(graph > 0.0 ? engine / graph : 0.0);
}
BENCHMARK(BM_EngineStepAgainstGraphUpdate)->ArgName("touched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Two equal scenes built one after the other, each one's graph update in
// every iteration: "ratio" is the first's over the second's. Were it not
// about 1, a figure set against a second scene would say little of the
// engine.
void BM_SceneAgainstEqualScene(benchmark::State& state) {
    Scene first = make_scene();
    Scene second = make_scene();
    double first_seconds = 0.0;
    double second_seconds = 0.0;
    for (auto _ : state) {
        first_seconds += seconds_of([&] { first.update({1.0f, 1.0f}, step, GraphUpdateSwitches{}); });
        second_seconds += seconds_of([&] { second.update({1.0f, 1.0f}, step, GraphUpdateSwitches{}); });
    }
    state.counters["ratio"] = benchmark::Counter(second_seconds > 0.0 ? first_seconds / second_seconds : 0.0);
}
BENCHMARK(BM_SceneAgainstEqualScene)->Unit(benchmark::kMicrosecond);

}  // namespace engine_step_bench
