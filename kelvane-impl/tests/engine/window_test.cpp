// The windowed engine without a display: input recorded and translated by
// table, the frame cap on an injected clock, the stage averages, and the
// executor's event handler driven by scripted events over the recording
// graphics server (plug-ins enabled late with their context changes
// replayed, errors that stop nobody, the context's creation, its second
// creation, suspend and resume, a resize to nothing).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/engine/event_loop.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/frame.hpp"
#include "kelvane-impl/engine/input_state.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-impl/tests/engine/window_support.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using os_event::ElementState;
using os_event::KeyCode;
using ::testing::HasSubstr;

TEST(WindowInput, RecordingByTable) {
    const KeyCode a{"KeyA"};
    const struct {
        const char* name;
        std::vector<OsEvent> events;
        std::set<os_event::PhysicalKey> pressed;
        std::set<os_event::PhysicalKey> released;
        std::optional<ElementState> a_state;
    } cases[] = {
        {"pressed, repeated and released in one step is in both sets",
         {key("KeyA", ElementState::Pressed), key("KeyA", ElementState::Pressed),
          key("KeyA", ElementState::Released)},
         {a},
         {a},
         ElementState::Released},
        {"a release never seen pressed only records the state",
         {key("KeyA", ElementState::Released)},
         {},
         {},
         ElementState::Released},
        {"a held key pressed again adds nothing",
         {key("KeyA", ElementState::Pressed)},
         {a},
         {},
         ElementState::Pressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputState input;
        for (const OsEvent& event : c.events) input.record(event);
        EXPECT_EQ(input.keys_pressed, c.pressed);
        EXPECT_EQ(input.keys_released, c.released);
        ASSERT_TRUE(input.keys.contains(a));
        EXPECT_EQ(input.keys.at(a), *c.a_state);
    }

    InputState input;
    input.record(device(os_event::MouseMotion{{3.0, 0.0}}));
    input.record(device(os_event::MouseMotion{{2.0, 1.0}}));
    EXPECT_EQ(input.mouse_motion, glm::vec2(2.0f, 1.0f));
    input.record(window(os_event::CursorMoved{{10.5, 20.25}}));
    EXPECT_EQ(input.mouse_position, glm::vec2(10.5f, 20.25f));
    input.record(device(os_event::Button{3, ElementState::Pressed}));
    input.record(device(os_event::Button{3, ElementState::Released}));
    input.reset_per_step();
    EXPECT_EQ(input.mouse_motion, glm::vec2(0.0f));
    // Raw buttons keep what they ever did.
    EXPECT_EQ(input.mouse_buttons_pressed, (std::set<std::uint32_t>{3}));
    EXPECT_EQ(input.mouse_buttons_released, (std::set<std::uint32_t>{3}));

    // A key the shell cannot name is recorded all the same.
    const os_event::PhysicalKey unnamed = os_event::NativeKeyCode{false, 455};
    input.record(window(os_event::KeyboardInput{unnamed, ElementState::Pressed, "", false, false}));
    EXPECT_TRUE(input.keys_pressed.contains(unnamed));
}

TEST(WindowInput, TranslationForUserInterfacesByTable) {
    namespace ui = kelvane_ui::os_event;
    const auto wheel = translate_for_user_interfaces(os_event::MouseWheel{os_event::PixelDelta{0.5, -12.25}});
    ASSERT_TRUE(wheel.has_value());
    EXPECT_EQ(std::get<ui::MouseWheel>(*wheel).amount, glm::vec2(0.5f, -12.25f));

    const auto lines = translate_for_user_interfaces(os_event::MouseWheel{os_event::LineDelta{1.0f, -3.0f}});
    EXPECT_EQ(std::get<ui::MouseWheel>(*lines).amount, glm::vec2(1.0f, -3.0f));

    const auto typed = translate_for_user_interfaces(
        os_event::KeyboardInput{KeyCode{"KeyA"}, ElementState::Pressed, "a", false, false});
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(std::get<ui::KeyboardInput>(*typed).key.name, "KeyA");
    EXPECT_EQ(std::get<ui::KeyboardInput>(*typed).text, "a");

    const auto modifiers = translate_for_user_interfaces(os_event::ModifiersChanged{true, false, true, true});
    const auto& flags = std::get<ui::KeyboardModifiers>(*modifiers);
    EXPECT_TRUE(flags.shift && flags.alt && flags.system);
    EXPECT_FALSE(flags.control);

    // Nothing to pass on.
    EXPECT_FALSE(
        translate_for_user_interfaces(os_event::KeyboardInput{os_event::NativeKeyCode{false, 455},
                                                              ElementState::Pressed, "", false, false})
            .has_value());
    EXPECT_FALSE(translate_for_user_interfaces(os_event::Resized{1, 1}).has_value());
    EXPECT_FALSE(translate_for_user_interfaces(os_event::CloseRequested{}).has_value());
    EXPECT_FALSE(translate_for_user_interfaces(os_event::RedrawRequested{}).has_value());
}

TEST(FrameCap, TenFramesASecondOnAnInjectedClock) {
    using std::chrono::milliseconds;
    const Instant start = std::chrono::steady_clock::now();
    const struct {
        int at;  // ms
        bool renders;
        std::optional<int> next;  // ms
    } redraws[] = {{0, true, 100},   {40, false, 100}, {100, true, 200},
                   {250, true, 300}, {350, true, 400}, {520, true, 620}};
    std::optional<Instant> next_frame;
    for (const auto& redraw : redraws) {
        SCOPED_TRACE(redraw.at);
        EXPECT_EQ(frame_cap_allows(next_frame, 10, start + milliseconds(redraw.at)), redraw.renders);
        ASSERT_TRUE(next_frame.has_value());
        EXPECT_EQ(*next_frame - start, milliseconds(*redraw.next));
    }
    std::optional<Instant> uncapped;
    EXPECT_TRUE(frame_cap_allows(uncapped, 0, start));
    EXPECT_FALSE(uncapped.has_value());
}

TEST(StageMicros, MovingAverageByTable) {
    const struct {
        std::uint32_t entry;
        std::uint32_t sample;
        std::uint32_t result;
    } cases[] = {{0, 1000, 1000},
                 {1000, 2000, 1100},
                 {1, 5, 0},
                 {0, 5, 5},
                 {0, 4294967295u, 4294967295u},
                 {4294967295u, 4294967295u, 4294967294u}};
    for (const auto& c : cases)
        EXPECT_EQ(stage_average(c.entry, c.sample), c.result) << c.entry << " " << c.sample;

    const Instant start = std::chrono::steady_clock::now();
    EXPECT_EQ(stage_sample_micros(start, start - std::chrono::seconds(1)), 0u);
    EXPECT_EQ(stage_sample_micros(start, start + std::chrono::nanoseconds(2'500'999)), 2500u);
    EXPECT_EQ(stage_sample_micros(start, start + std::chrono::hours(72)), 4294967295u);
}

// Writes "<name> <callback>" into the shared lines; `failing` callbacks fail.
struct EventRecorder : Plugin {
    EventRecorder(std::string n, std::shared_ptr<Lines> r, bool fails = false)
        : name(std::move(n)), record(std::move(r)), failing(fails) {}

    std::string name;
    std::shared_ptr<Lines> record;
    bool failing;

    GameResult note(const std::string& what) {
        record->push_back(name + " " + what);
        if (failing) return std::unexpected(GameError::message(name + " refuses " + what));
        return {};
    }
    GameResult init(std::optional<std::string_view>, PluginContext&) override { return note("init"); }
    GameResult on_os_event(const OsEvent& event, PluginContext&) override {
        static const char* const names[] = {"new events",    "window",       "device",
                                            "user",          "suspended",    "resumed",
                                            "queue drained", "loop exiting", "memory warning"};
        return note(std::string("event ") + names[event.kind.index()]);
    }
    GameResult on_graphics_context_initialized(PluginContext& context) override {
        return note(context.graphics_context.is_initialized() ? "created (initialised)"
                                                              : "created (not initialised)");
    }
    GameResult on_graphics_context_destroyed(PluginContext& context) override {
        return note(context.graphics_context.is_initialized() ? "destroyed (initialised)"
                                                              : "destroyed (gone)");
    }
    bool on_game_error(PluginContext&, const GameError&) override { return true; }
};

class WindowedExecutor : public ::testing::Test {
protected:
    Executor make(std::vector<OsEvent> script, std::function<void(std::size_t)> before = {}) {
        auto events = std::make_unique<ScriptedEventLoop>(std::move(script), std::move(before));
        loop = events.get();
        GraphicsContextParams params;
        params.window_attributes.title = "Scripted";
        params.window_attributes.width = 320;
        params.window_attributes.height = 200;
        params.window_attributes.position = WindowPosition{40, 30};
        params.window_attributes.borderless_fullscreen = true;
        params.window_attributes.application_name = "scripted";
        params.window_attributes.min_inner_size = WindowSize{100, 80};
        params.server_constructor = recording_constructor(constructor);
        Executor executor = Executor::from_params(std::move(events), std::move(params));
        executor.resource_hot_reload = false;
        return executor;
    }

    ScopedWorkingFolder folder;
    std::shared_ptr<ConstructorRecord> constructor = std::make_shared<ConstructorRecord>();
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    ScriptedEventLoop* loop = nullptr;
};

TEST_F(WindowedExecutor, PluginsAreEnabledLateWithTheirContextChangesReplayedAndErrorsStopNobody) {
    kelvane_resource::ResourceManager* manager = nullptr;
    Executor executor = make({new_events(), resumed(), suspended(), key("KeyA", ElementState::Pressed),
                              window(os_event::CloseRequested{}), new_events()},
                             [&](std::size_t index) {
                                 // The registry is reported loaded from the fourth event on.
                                 manager->state()->registry()->safe_lock()->set_loaded(index >= 3);
                             });
    manager = &executor.engine().resource_manager;
    executor.add_plugin(std::make_unique<EventRecorder>("A", lines, true));
    executor.add_plugin(std::make_unique<EventRecorder>("B", lines));
    std::move(executor).run({"kelvane-impl"});

    // The resume and the suspend are told in their order, after `init`.
    EXPECT_EQ(*lines, (Lines{"A init", "B init", "A created (not initialised)", "B created (not initialised)",
                             "A destroyed (gone)", "B destroyed (gone)", "A event window", "B event window",
                             "A event loop exiting", "B event loop exiting"}))
        << "the enabling event is not offered; the close request is, and ends the loop";
    EXPECT_TRUE(loop->loop->exit_requested);
    EXPECT_EQ(loop->delivered, 5u);
    EXPECT_GE(loop->loop->poll_requests, 5);
}

TEST_F(WindowedExecutor, ResumeMakesTheContextAndLogsTheServersCapabilities) {
    Executor executor = make({resumed(), window(os_event::CloseRequested{})});
    kelvane_core::testing::StdoutCapture log;
    std::move(executor).run({"kelvane-impl"});
    EXPECT_THAT(log.take(), HasSubstr("[INFO]: Graphics Server Capabilities\nServerCapabilities { "
                                      "max_uniform_block_size: 65536, uniform_buffer_offset_alignment: 16, "
                                      "max_lod_bias: 16.0 }"));
    ASSERT_EQ(constructor->opened_with.size(), 1u);
    EXPECT_EQ(constructor->opened_with[0].title, "Scripted");
}

TEST_F(WindowedExecutor, ASecondResumeStopsTheProgram) {
    EXPECT_DEATH(
        {
            Executor executor = make({resumed(), resumed()});
            std::move(executor).run({"kelvane-impl"});
        },
        "Unable to initialize graphics context!: Custom\\(\"Graphics context is already initialized!\"\\)");
}

TEST_F(WindowedExecutor, SuspendAndResumeKeepTheWindowsSizeTitleAndPosition) {
    Executor executor = make({resumed(), window(os_event::Resized{0, 0}), suspended(), resumed(),
                              window(os_event::CloseRequested{})},
                             [&](std::size_t index) {
                                 if (index != 2) return;
                                 constructor->answers->size = {500, 400};
                                 constructor->answers->title = "Moved";
                                 constructor->answers->position = WindowPosition{7, 9};
                             });
    Engine& engine = executor.engine();
    glm::uvec2 frame_after_resize{};
    executor.add_plugin(std::make_unique<EventRecorder>("A", lines));
    struct Watch : Plugin {
        glm::uvec2* out;
        explicit Watch(glm::uvec2* o) : out(o) {}
        GameResult on_os_event(const OsEvent& event, PluginContext& context) override {
            if (std::holds_alternative<os_event::Suspended>(event.kind))
                if (renderer::Renderer* r = context.graphics_context.renderer()) *out = r->frame_size;
            return {};
        }
    };
    executor.add_plugin(std::make_unique<Watch>(&frame_after_resize));
    (void)engine;
    std::move(executor).run({"kelvane-impl"});

    EXPECT_EQ(frame_after_resize, glm::uvec2(1, 1)) << "a resize to 0 x 0 leaves one pixel";
    ASSERT_EQ(constructor->opened_with.size(), 2u);
    const WindowAttributes& again = constructor->opened_with[1];
    EXPECT_EQ(again.width, 500u);
    EXPECT_EQ(again.height, 400u);
    EXPECT_EQ(again.title, "Moved");
    EXPECT_EQ(again.position, (WindowPosition{7, 9}));
    EXPECT_EQ(again.min_inner_size, (WindowSize{100, 80})) << "carried over";
    EXPECT_FALSE(again.borderless_fullscreen) << "a fullscreen window comes back windowed";
    EXPECT_TRUE(again.application_name.empty()) << "the shell's default";
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
