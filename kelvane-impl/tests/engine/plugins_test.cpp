// Plug-ins switched on and off, the engine's teardown, and how queued game
// errors are offered to the plug-ins and logged.

#include <gtest/gtest.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using scene::base::BaseBuilder;
using scene::pivot::PivotBuilder;

constexpr std::string_view no_backtrace =
    "\nBacktrace is unavailable, call `enable_backtrace_capture(true)` to enable backtrace capture. Keep in "
    "mind "
    "that it may be very slow!";

GameResult fail(std::string text) {
    return std::unexpected(GameError::message(std::move(text)));
}

struct PluginsFixture : ::testing::Test {
    ScopedWorkingFolder folder;
    std::shared_ptr<Lines> record = std::make_shared<Lines>();
    std::optional<Executor> executor{Executor::from_params({})};
    Engine* engine = &executor->engine();
    bool running = true;
    LoopController controller = LoopController::headless(running);

    Recorder& add_recorder(std::string name) {
        auto plugin = std::make_unique<Recorder>(std::move(name), record);
        Recorder& added = *plugin;
        executor->add_plugin(std::move(plugin));
        return added;
    }
    // Runs one step of the loop at once.
    void run_step() {
        Instant previous = engine->clock.now();
        float lag = 1.0f / 60.0f;
        game_loop_iteration(*engine, controller, previous, lag, 1.0f / 60.0f);
    }
};

TEST_F(PluginsFixture, SwitchingToTheCurrentStateCallsNothing) {
    add_recorder("A");
    engine->enable_plugins(std::nullopt, false, controller);
    EXPECT_TRUE(record->empty());
    EXPECT_EQ(engine->performance_statistics.scripts_update_time.count(), 0);

    engine->enable_plugins("level.vzs", true, controller);
    engine->enable_plugins("other.vzs", true, controller);
    EXPECT_EQ(*record, Lines{"A init level.vzs"});
}

TEST_F(PluginsFixture, FailingInitIsQueuedAndTheNextPluginStillStarts) {
    add_recorder("A").on_init = [](PluginContext&) { return fail("boom"); };
    add_recorder("B");
    engine->enable_plugins(std::nullopt, true, controller);

    EXPECT_EQ(*record, (Lines{"A init <none>", "B init <none>"}));
    ASSERT_EQ(engine->game_errors.size(), 1u);
    EXPECT_EQ(std::get<error_origin::Plugin>(engine->game_errors.front().origin).method, "init");
}

TEST_F(PluginsFixture, TeardownRemovesScenesTellsScriptsThenEachPluginAndDestroysIt) {
    add_recorder("A").on_deinit_hook = [](PluginContext& context) {
        // The scenes are gone before any plug-in hears of the end.
        EXPECT_EQ(context.scenes.pool().alive_count(), 0u);
        return fail("cannot");
    };
    add_recorder("B");
    engine->enable_plugins(std::nullopt, true, controller);
    SceneHandle scene = engine->scenes.add(scene::Scene::create());
    register_scripted_scenes(engine->script_processor, engine->scenes, engine->resource_manager);
    std::vector<scene::base::ScriptRecord> scripts;
    scripts.emplace_back(script::Script(std::make_unique<Note>("script", record)));
    PivotBuilder(BaseBuilder().with_name("Barrel").with_scripts(std::move(scripts)))
        .build(engine->scenes[scene].graph);
    run_step();
    record->clear();

    executor.reset();
    EXPECT_EQ(*record,
              (Lines{"script on_deinit", "A on_deinit", "A destroyed", "B on_deinit", "B destroyed"}));
}

TEST_F(PluginsFixture, NeverEnabledPluginsAreDestroyedWithoutBeingTold) {
    add_recorder("A");
    executor.reset();
    EXPECT_EQ(*record, Lines{"A destroyed"});
}

TEST_F(PluginsFixture, DroppedEngineLeavesNoWorkerThreadsBehind) {
    engine->enable_plugins(std::nullopt, true, controller);
    const std::weak_ptr<kelvane_core::task::TaskPool> pool = engine->task_pool.inner();
    executor.reset();
    EXPECT_TRUE(pool.expired());
}

TEST_F(PluginsFixture, ErrorsAreLoggedNewestFirstOncePerDecliningPlugin) {
    struct Case {
        bool a_handles;
        bool b_handles;
        int times;
    };
    SceneHandle scene = engine->scenes.add(scene::Scene::create());
    scene::graph::Graph& graph = engine->scenes[scene].graph;
    // The root is 0:1; the barrel comes after two others.
    PivotBuilder(BaseBuilder().with_name("Crate")).build(graph);
    PivotBuilder(BaseBuilder().with_name("Fence")).build(graph);
    NodeHandle barrel = PivotBuilder(BaseBuilder().with_name("Barrel")).build(graph);
    ASSERT_EQ(barrel.to_string(), "3:1");

    Recorder& a = add_recorder("A");
    Recorder& b = add_recorder("B");
    engine->enable_plugins(std::nullopt, true, controller);
    const std::string init_line =
        std::string("[ERROR]: An error occurred in init plugin method. Reason: boom") +
        std::string(no_backtrace);
    const std::string script_line =
        std::string(
            "[ERROR]: An error occurred during on_update call in 3:1 node (name: Barrel). Reason: rot") +
        std::string(no_backtrace);

    for (const Case& c : {Case{false, false, 2}, Case{true, false, 1}, Case{true, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.a_handles << c.b_handles);
        a.handles_errors = c.a_handles;
        b.handles_errors = c.b_handles;
        engine->game_errors.push_back({GameError::message("boom"), error_origin::Plugin{"init"}});
        engine->game_errors.push_back(
            {GameError::message("rot"), error_origin::Script{"on_update", scene, barrel}});
        kelvane_core::testing::StdoutCapture capture;
        run_step();
        const std::string out = capture.take();

        std::string expected;
        for (int i = 0; i < c.times; ++i) expected += script_line + "\n";
        for (int i = 0; i < c.times; ++i) expected += init_line + "\n";
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(engine->game_errors.empty());
    }

    a.handles_errors = false;
    b.handles_errors = true;
    graph.remove_node(barrel);
    engine->game_errors.push_back(
        {GameError::message("rot"), error_origin::Script{"on_update", scene, barrel}});
    kelvane_core::testing::StdoutCapture capture;
    run_step();
    EXPECT_EQ(capture.take(),
              std::string("[ERROR]: An error occurred during on_update call in 3:1 node (name: <undefined>). "
                          "Reason: rot") +
                  std::string(no_backtrace) + "\n");
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
