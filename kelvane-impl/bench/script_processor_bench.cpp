// What the script processor adds to the scripts' own work: one call over a
// scene of 10,000 nodes, each with one started script, against a plain loop
// that calls the same scripts' on_update through the same interface, over
// the same nodes, measured in the same run. The goal is at most 2x the
// plain loop; the "ratio" counter of the combined benchmark gives it.

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/script/context.hpp"
#include "kelvane-impl/script/processor.hpp"

namespace kelvane_impl::script::bench {

using scene::base::BaseBuilder;
using scene::pivot::PivotBuilder;

constexpr int scripted_nodes = 10000;

// Turns its node a little every step: a script's typical small update.
struct Spinner : ReflectedScript<Spinner> {
    float angle = 0.0f;  // rad
    static kelvane_core::uuid::Uuid type_uuid() {
        return *kelvane_core::uuid::Uuid::parse("2b8e0f3a-5c61-4d27-9e84-7a3b1c0d9f12");
    }
    kelvane_core::uuid::Uuid id() const override { return type_uuid(); }
    VisitResult visit(std::string_view, Visitor&) override { return {}; }
    engine::GameResult on_update(ScriptCallContext& context) override {
        angle += 0.5f * context.dt;
        return {};
    }
};

struct Engine {
    std::shared_ptr<kelvane_core::task::TaskPool> pool =
        std::make_shared<kelvane_core::task::TaskPool>(1, "bench");
    kelvane_resource::ResourceManager resources{pool};
    engine::TaskPoolHandler tasks{pool};
    engine::GraphicsContext graphics;
    engine::UserInterfaceContainer user_interfaces;
    engine::InputState input;
    std::vector<engine::PluginContainer> plugins;
    scene::SceneContainer scenes{kelvane_sound::context::SoundEngine()};
    ScriptProcessor processor;
    engine::GameErrorQueue errors;
    SceneHandle scene;

    Engine() {
        scene = scenes.add(scene::Scene::create());
        for (int i = 0; i < scripted_nodes; ++i) {
            std::vector<scene::base::ScriptRecord> records;
            records.emplace_back(Script(std::make_unique<Spinner>()));
            PivotBuilder(BaseBuilder().with_name("Spinner").with_scripts(std::move(records)))
                .build(scenes[scene].graph);
        }
        engine::register_scripted_scenes(processor, scenes, resources);
        step();  // every script initialised and started
    }
    EngineParts parts() { return EngineParts{plugins, resources, tasks, graphics, user_interfaces, input}; }
    void step() { processor.handle_scripts(scenes, parts(), 1.0f / 60.0f, 0.0f, errors); }

    // The same scripts' on_update, straight through the interface.
    void plain_loop() {
        ScriptedScene& scripted = processor.scripted_scenes_mut()[0];
        const EngineParts p = parts();
        ScriptCallContext context{1.0f / 60.0f,
                                  0.0f,
                                  p.plugins,
                                  scenes[scene],
                                  scene,
                                  {},
                                  0,
                                  p.resource_manager,
                                  scripted.message_sender,
                                  scripted.message_dispatcher,
                                  p.task_pool,
                                  p.graphics_context,
                                  p.user_interfaces,
                                  p.input_state};
        for (auto [handle, node] : scenes[scene].graph.pool_mut().pairs()) {
            auto& records = node.base_mut().scripts;
            for (std::size_t i = 0; i < records.size(); ++i) {
                context.handle = handle;
                context.script_index = i;
                benchmark::DoNotOptimize(records[i].script->instance().on_update(context));
            }
        }
    }
};

Engine& bench_engine() {
    static Engine engine;
    return engine;
}

// The calling thread's processor time: on a shared machine the wall clock
// also counts the time other programs took the core.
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

void BM_HandleScriptsOverStartedScripts(benchmark::State& state) {
    Engine& engine = bench_engine();
    for (auto _ : state) engine.step();
}
BENCHMARK(BM_HandleScriptsOverStartedScripts)->Unit(benchmark::kMicrosecond);

void BM_PlainOnUpdateLoop(benchmark::State& state) {
    Engine& engine = bench_engine();
    for (auto _ : state) engine.plain_loop();
}
BENCHMARK(BM_PlainOnUpdateLoop)->Unit(benchmark::kMicrosecond);

// Both in each iteration; "ratio" is the processor's cost over the loop's.
void BM_ProcessorAgainstPlainLoop(benchmark::State& state) {
    Engine& engine = bench_engine();
    double processor = 0.0;
    double plain = 0.0;
    for (auto _ : state) {
        processor += seconds_of([&] { engine.step(); });
        plain += seconds_of([&] { engine.plain_loop(); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["processor_us"] = benchmark::Counter(processor * 1e6 / n);
    state.counters["plain_us"] = benchmark::Counter(plain * 1e6 / n);
    state.counters["ratio"] = benchmark::Counter(plain > 0.0 ? processor / plain : 0.0);
}
BENCHMARK(BM_ProcessorAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace kelvane_impl::script::bench

namespace kelvane_impl::script::bench {
KELVANE_REFLECT(Spinner, "kelvane_impl::script::bench::Spinner", "kelvane-impl-bench", KELVANE_FIELD(angle))
}  // namespace kelvane_impl::script::bench
