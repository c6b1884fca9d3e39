// One step's stages: what runs in which order, what results of background
// tasks reach, how the user interfaces' messages reach the plug-ins, and how
// plug-in failures are queued.

#include <gtest/gtest.h>

#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using scene::base::BaseBuilder;
using scene::base::ScriptRecord;

struct StagesFixture : ::testing::Test {
    ScopedWorkingFolder folder;
    std::shared_ptr<Lines> record = std::make_shared<Lines>();
    Executor executor = Executor::from_params({});
    Engine& engine = executor.engine();
    bool running = true;
    LoopController controller = LoopController::headless(running);
    float lag = 0.0f;

    StagesFixture() {
        // One worker: tasks finish, and report, in the order they were spawned.
        engine.task_pool = TaskPoolHandler(std::make_shared<kelvane_core::task::TaskPool>(1, "stages-test"));
    }

    Recorder& add_recorder(std::string name) {
        auto plugin = std::make_unique<Recorder>(std::move(name), record);
        Recorder& added = *plugin;
        executor.add_plugin(std::move(plugin));
        return added;
    }
    SceneHandle add_scene() {
        SceneHandle scene = engine.scenes.add(scene::Scene::create());
        register_scripted_scenes(engine.script_processor, engine.scenes, engine.resource_manager);
        return scene;
    }
    // A node named `name` that records its updates, with a recording script.
    NodeHandle add_noted_node(SceneHandle scene, std::string_view name) {
        scene::base::Base base = BaseBuilder().with_name(name).build_base();
        base.scripts.emplace_back(script::Script(std::make_unique<Note>("script", record)));
        return engine.scenes[scene].graph.add_node(scene::node::Node(FrameProbe(std::move(base), record)));
    }
    // A user interface holding one 60 × 30 button at (100, 100), already
    // clicked `clicks` times: its messages wait for the next pump.
    struct ClickedInterface {
        UserInterfaceHandle handle;
        kelvane_ui::WidgetHandle button;
        std::string click_line(std::string_view plugin) const {
            return std::string(plugin) + " ui " + handle.to_string() + " " + button.to_string() + " click";
        }
    };
    static kelvane_ui::WidgetHandle add_button(kelvane_ui::UserInterface& ui) {
        kelvane_ui::Widget base;
        base.desired_position = {100, 100};
        base.width = 60;
        base.height = 30;
        base.kind = kelvane_ui::widget_kind::Button{};
        const auto button = ui.add(std::move(base));
        ui.update(ui.screen_size(), 0.0f);
        return button;
    }
    static void click(kelvane_ui::UserInterface& ui, int clicks) {
        namespace ui_event = kelvane_ui::os_event;
        for (int i = 0; i < clicks; ++i) {
            ui.process_os_event(ui_event::CursorMoved{{110, 110}});
            ui.process_os_event(
                ui_event::MouseInput{kelvane_ui::MouseButton::Left, 0, kelvane_ui::ButtonState::Pressed});
            ui.process_os_event(
                ui_event::MouseInput{kelvane_ui::MouseButton::Left, 0, kelvane_ui::ButtonState::Released});
        }
    }
    static ClickedInterface add_clicked_interface(UserInterfaceContainer& interfaces, int clicks) {
        const UserInterfaceHandle handle = interfaces.add(kelvane_ui::UserInterface({640, 360}));
        kelvane_ui::UserInterface& ui = interfaces.at(handle)->ui;
        const auto button = add_button(ui);
        click(ui, clicks);
        return {handle, button};
    }
    static GameResult fail(std::string text) { return std::unexpected(GameError::message(std::move(text))); }

    void step() { engine.pre_update(1.0f / 60.0f, controller, lag); }
    // Steps until `line` is recorded; fails when it is not within 10 s.
    Lines step_until(const std::string& line) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            record->clear();
            step();
            if (std::ranges::find(*record, line) != record->end()) return *record;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no \"" << line << "\" within 10 s";
        return {};
    }
};

TEST_F(StagesFixture, StepRunsTasksPluginsScriptsThenScenes) {
    add_recorder("P");
    engine.enable_plugins(std::nullopt, true, controller);
    SceneHandle scene = add_scene();
    add_noted_node(scene, "node");
    // The task's handler clicks the button, so the click is heard in the
    // step the task finishes in, whenever that is.
    const ClickedInterface ui = add_clicked_interface(engine.user_interfaces, 0);
    engine.task_pool.spawn_plugin_task(
        kelvane_core::task::ready(7),
        [record = record, ui](int value, std::span<PluginContainer>, PluginContext& context) {
            record->push_back("task " + std::to_string(value));
            click(context.user_interfaces.at(ui.handle)->ui, 1);
            return GameResult{};
        });

    EXPECT_EQ(step_until("task 7"),
              (Lines{"task 7", "P update", ui.click_line("P"), "script on_update", "node update"}));
    EXPECT_TRUE(engine.task_pool.plugin_task_handlers.empty());
    EXPECT_TRUE(engine.game_errors.empty());
}

TEST_F(StagesFixture, PluginsOffRunNoTaskAndNoUpdateButScriptsAndScenes) {
    add_recorder("P");
    SceneHandle scene = add_scene();
    add_noted_node(scene, "node");
    engine.task_pool.spawn_plugin_task(kelvane_core::task::ready(1),
                                       [record = record](int, std::span<PluginContainer>, PluginContext&) {
                                           record->push_back("task");
                                           return GameResult{};
                                       });
    const ClickedInterface ui = add_clicked_interface(engine.user_interfaces, 1);
    step();
    EXPECT_EQ(*record, (Lines{"script on_update", "node update"}));
    EXPECT_EQ(engine.task_pool.plugin_task_handlers.size(), 1u);

    // The click waited in its interface for the plug-ins.
    engine.enable_plugins(std::nullopt, true, controller);
    record->clear();
    step();
    EXPECT_NE(std::ranges::find(*record, ui.click_line("P")), record->end());
}

TEST_F(StagesFixture, EachUiMessageGoesToEveryPluginAndFailuresAreQueuedAsOnUiMessage) {
    add_recorder("A").on_ui = [](PluginContext&, const kelvane_ui::UiMessage&, UserInterfaceHandle) {
        return fail("no panel");
    };
    add_recorder("B");
    engine.enable_plugins(std::nullopt, true, controller);
    const ClickedInterface first = add_clicked_interface(engine.user_interfaces, 2);
    const ClickedInterface second = add_clicked_interface(engine.user_interfaces, 1);
    record->clear();
    step();

    const Lines expected = {"A update",
                            "B update",
                            first.click_line("A"),
                            first.click_line("B"),
                            first.click_line("A"),
                            first.click_line("B"),
                            second.click_line("A"),
                            second.click_line("B")};
    EXPECT_EQ(*record, expected);
    ASSERT_EQ(engine.game_errors.size(), 3u);
    for (const GameErrorContainer& error : engine.game_errors) {
        EXPECT_EQ(std::get<error_origin::Plugin>(error.origin).method, "on_ui_message");
        EXPECT_EQ(error.error.kind.display(), "no panel");
    }

    // Every message was handed out once.
    record->clear();
    step();
    EXPECT_EQ(*record, (Lines{"A update", "B update"}));
}

TEST_F(StagesFixture, WithoutPluginsTheMessagesAreStillTakenAndDropped) {
    const ClickedInterface ui = add_clicked_interface(engine.user_interfaces, 2);
    engine.user_interfaces.at(ui.handle)->ui.send(ui.button, kelvane_ui::msg::Width{80});
    engine.enable_plugins(std::nullopt, true, controller);
    step();
    kelvane_ui::UserInterface& taken = engine.user_interfaces.at(ui.handle)->ui;
    EXPECT_EQ(taken.try_get(ui.button)->width, 80.0f) << "the toolkit took what was sent to it";
    EXPECT_FALSE(taken.poll_message().has_value());
}

TEST_F(StagesFixture, InterfacesMadeInUpdateArePumpedButNotThoseMadeOrRemovedDuringThePump) {
    ClickedInterface made_in_update;
    ClickedInterface made_in_pump;
    Recorder& plugin = add_recorder("P");
    plugin.on_update = [&](PluginContext& context) {
        if (made_in_update.handle.is_none())
            made_in_update = add_clicked_interface(context.user_interfaces, 1);
        return GameResult{};
    };
    const ClickedInterface removes_itself = add_clicked_interface(engine.user_interfaces, 2);
    const ClickedInterface removed_by_another = add_clicked_interface(engine.user_interfaces, 1);
    plugin.on_ui = [&](PluginContext& context, const kelvane_ui::UiMessage&, UserInterfaceHandle ui) {
        if (ui == removes_itself.handle) {
            context.user_interfaces.remove(removes_itself.handle);
            context.user_interfaces.remove(removed_by_another.handle);
            made_in_pump = add_clicked_interface(context.user_interfaces, 1);
        }
        return GameResult{};
    };
    engine.enable_plugins(std::nullopt, true, controller);
    record->clear();
    step();

    // The interface made in the pump took a slot that another one left:
    // its handle is a new one all the same, and it waits for the next step.
    ASSERT_TRUE(made_in_pump.handle.is_some());
    EXPECT_NE(made_in_pump.handle, removes_itself.handle);
    EXPECT_NE(made_in_pump.handle, removed_by_another.handle);
    EXPECT_EQ(*record, (Lines{"P update", removes_itself.click_line("P"), made_in_update.click_line("P")}));

    record->clear();
    step();
    EXPECT_EQ(*record, (Lines{"P update", made_in_pump.click_line("P")}));
}

TEST_F(StagesFixture, WhatPluginsSendWhileTheyHearAMessageIsTakenWhileItsInterfacesTurnLasts) {
    const ClickedInterface earlier = add_clicked_interface(engine.user_interfaces, 1);
    const ClickedInterface current = add_clicked_interface(engine.user_interfaces, 1);
    add_recorder("P").on_ui = [&](PluginContext& context, const kelvane_ui::UiMessage&,
                                  UserInterfaceHandle ui) {
        if (ui == current.handle) {
            context.user_interfaces.at(current.handle)->ui.send(current.button, kelvane_ui::msg::Width{80});
            context.user_interfaces.at(earlier.handle)->ui.send(earlier.button, kelvane_ui::msg::Width{80});
        }
        return GameResult{};
    };
    engine.enable_plugins(std::nullopt, true, controller);
    step();

    const auto width = [&](const ClickedInterface& ui) {
        return engine.user_interfaces.at(ui.handle)->ui.try_get(ui.button)->width;
    };
    EXPECT_EQ(width(current), 80.0f);
    // The earlier interface's turn had ended: its message waits for the
    // interfaces' own update.
    EXPECT_EQ(width(earlier), 60.0f);
}

TEST_F(StagesFixture, ResultsNobodyClaimsAndTasksOfDeletedNodesAreDroppedSilently) {
    add_recorder("P");
    engine.enable_plugins(std::nullopt, true, controller);
    SceneHandle scene = add_scene();
    NodeHandle node = add_noted_node(scene, "node");
    step();

    // A result whose handler is gone, then one for a node deleted meanwhile,
    // then one that is claimed: by then the first two have come and gone.
    engine.task_pool.spawn_plugin_task(
        kelvane_core::task::ready(1),
        [](int, std::span<PluginContainer>, PluginContext&) { return GameResult{}; });
    engine.task_pool.plugin_task_handlers.clear();
    engine.task_pool.spawn_script_task(scene, node, 0, kelvane_core::task::ready(2),
                                       [record = record](int, script::Script&, script::ScriptCallContext&) {
                                           record->push_back("node task");
                                           return GameResult{};
                                       });
    engine.scenes[scene].graph.remove_node(node);
    engine.task_pool.spawn_plugin_task(kelvane_core::task::ready(3),
                                       [record = record](int, std::span<PluginContainer>, PluginContext&) {
                                           record->push_back("task 3");
                                           return GameResult{};
                                       });

    const Lines last = step_until("task 3");
    EXPECT_EQ(std::ranges::find(last, "node task"), last.end());
    EXPECT_TRUE(engine.task_pool.node_task_handlers.empty());
    EXPECT_TRUE(engine.game_errors.empty());
}

TEST_F(StagesFixture, NodeTaskGetsItsScriptAndPutsItBack) {
    engine.enable_plugins(std::nullopt, true, controller);
    SceneHandle scene = add_scene();
    NodeHandle node = add_noted_node(scene, "node");
    step();
    engine.task_pool.spawn_script_task(
        scene, node, 0, kelvane_core::task::ready(5),
        [record = record](int value, script::Script& script, script::ScriptCallContext& context) {
            record->push_back(script.cast<Note>()->tag + " task " + std::to_string(value) + " at index " +
                              std::to_string(context.script_index));
            return GameResult{};
        });
    const Lines last = step_until("script task 5 at index 0");
    EXPECT_EQ(last.front(), "script task 5 at index 0");
    // Back in its slot, it is updated as before.
    EXPECT_EQ(step_until("script on_update").size(), 2u);
}

TEST_F(StagesFixture, FailingUpdateQueuesOneErrorAndLaterPluginsStillRun) {
    add_recorder("A").on_update = [](PluginContext&) -> GameResult {
        return std::unexpected(GameError::message("boom"));
    };
    add_recorder("B");
    engine.enable_plugins(std::nullopt, true, controller);
    record->clear();
    step();

    EXPECT_EQ(*record, (Lines{"A update", "B update"}));
    ASSERT_EQ(engine.game_errors.size(), 1u);
    EXPECT_EQ(std::get<error_origin::Plugin>(engine.game_errors.front().origin).method, "update");
    EXPECT_EQ(engine.game_errors.front().error.kind.display(), "boom");
}

TEST_F(StagesFixture, ResourcesAreCountedDownBeforeModelEventsAreTaken) {
    engine.resource_manager.state()->add_resource_and_notify(kelvane_resource::UntypedResource::new_ok(
        kelvane_resource::Uuid::new_v4(),
        std::make_unique<kelvane_texture::Texture>(kelvane_texture::Texture::render_target({}))));
    const auto time_to_live = [&] {
        return engine.resource_manager.state()->resources().front().time_to_live;
    };

    // The "added" event still holds the resource while the manager counts:
    // it is taken only after, so the countdown starts in the next step.
    step();
    EXPECT_FALSE(engine.model_events_receiver.try_recv().has_value());
    EXPECT_EQ(time_to_live(), kelvane_resource::resource_time_to_live);
    step();
    EXPECT_FLOAT_EQ(time_to_live(), kelvane_resource::resource_time_to_live - 1.0f / 60.0f);
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
