#pragma once
// The engine: everything a running game owns (scenes, resources, the task
// pool, scripts, plug-ins) and the stages of one fixed step.
//
// `Executor::from_params` builds it; the loop then calls, per fixed step,
// `pre_update` (finished tasks, plug-ins' `update`, the user interfaces'
// messages offered to every plug-in, scripts, the resource manager, model
// events, scenes) through `game_loop_iteration`.
// `enable_plugins` switches the plug-ins on once the resource registry is
// loaded. Dropping the engine removes every scene, runs the scripts one last
// time with a step of 0 (so they are told their scenes are gone), calls
// every plug-in's `on_deinit` and destroys the plug-ins (a dynamic one's
// library stays open until the engine's last part is gone), lets go of the
// resource loaders (some hold the manager, which holds them), and only then
// drops its parts.
//
// Plug-in and script failures never stop a step: they are queued on
// `game_errors` with the callback's name and logged by the loop.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-impl/engine/clock.hpp"
#include "kelvane-impl/engine/error.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/input_state.hpp"
#include "kelvane-impl/engine/loop_controller.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/engine/task_pool_handler.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/processor.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/event.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-sound/context.hpp"

namespace kelvane_impl::engine {

class SharedLibrary;

class Engine {
public:
    // What `Executor::from_params` made for it. The model-event channel's
    // sending end is with the resource manager's broadcaster already.
    struct Parts {
        GraphicsContextParams graphics_context_params;
        kelvane_resource::ResourceManager resource_manager;
        std::shared_ptr<kelvane_core::task::TaskPool> task_pool;
        kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> model_events_receiver;
        kelvane_sound::context::SoundEngine sound_engine;
        std::shared_ptr<script::SerializationContext> serialization_context;
        std::shared_ptr<kelvane_ui::WidgetConstructorContainer> widget_constructors;
        std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors;
    };

    explicit Engine(Parts parts);
    // The teardown (header comment).
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Switches the plug-ins on (`init` with `scene_path`, each in list
    // order) or off (a last script pass at dt 0, then `on_deinit` and the
    // plug-in's end, each in list order). Asking for the current state does
    // nothing. Failures are queued as "init" or "on_deinit".
    void enable_plugins(std::optional<std::string> scene_path, bool enabled, LoopController loop_controller);

    // The engine's share of one fixed step (header comment); `lag` is the
    // loop's, lent to the plug-ins.
    void pre_update(float dt, LoopController loop_controller, float& lag);

    // Lets a plug-in register its types (node kinds, scripts, widget kinds,
    // user-data types, loaders); a failure is queued as "register". The loaders it
    // added are noted under its assembly name.
    void register_plugin_types(Plugin& plugin);

    // Replaces the library of the dynamic plug-in at `index` (below the
    // number of plug-ins) and puts its scene objects and state back
    // (hotreload.hpp). The error's text says why not, or what failed.
    std::expected<void, std::string> reload_plugin(std::size_t index, LoopController loop_controller,
                                                   float& lag, float dt);

    // A context over the engine's parts for plug-in calls.
    PluginContext plugin_context(LoopController loop_controller, float& lag, float dt);

    // ---- the graphics context (graphics_lifecycle.cpp)
    // Opens the window through the parameters' server constructor and builds
    // the renderer on its server; every user interface gets the window's
    // size as its screen size. "Graphics context is already initialized!"
    // when it is; the constructor's or the renderer's error otherwise.
    std::expected<void, EngineError> initialize_graphics_context(ActiveLoop& loop);
    // Keeps the window's attributes (graphics_context.hpp) and releases the
    // window, then the renderer. "Graphics context is already destroyed!"
    // when there is none.
    std::expected<void, EngineError> destroy_graphics_context();
    // Tells every plug-in, in list order, while they are enabled; failures
    // are queued as "on_graphics_context_initialized" and
    // "on_graphics_context_destroyed".
    void handle_graphics_context_created_by_plugins(LoopController loop_controller, float& lag, float dt);
    void handle_graphics_context_destroyed_by_plugins(LoopController loop_controller, float& lag, float dt);

    // ---- its parts (dropped last to first, after the teardown) ----
    // The libraries of dynamic plug-ins, closed only once every part that
    // may hold something they made (nodes, constructors, loaders, resource
    // data) is gone.
    std::vector<SharedLibrary> retired_libraries;
    GraphicsContext graphics_context;
    kelvane_resource::ResourceManager resource_manager;
    UserInterfaceContainer user_interfaces;
    scene::SceneContainer scenes;
    TaskPoolHandler task_pool;
    kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> model_events_receiver;
    kelvane_sound::context::SoundEngine sound_engine;
    std::vector<PluginContainer> plugins;
    InputState input_state;
    std::shared_ptr<script::SerializationContext> serialization_context;
    // The UI toolkit's widget kinds and those the plug-ins add; the ".ui"
    // loader reads through it.
    std::shared_ptr<kelvane_ui::WidgetConstructorContainer> widget_constructors;
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors;
    script::ScriptProcessor script_processor;
    GameErrorQueue game_errors;
    PerformanceStatistics performance_statistics;
    float elapsed_time = 0.0f;  // s, the sum of every step run
    // The resource loaders each plug-in added, by its assembly name, and the
    // data types they make: a reload removes them and releases that data
    // before the plug-in's library goes.
    struct PluginLoaders {
        std::vector<const kelvane_resource::ResourceLoader*> loaders;
        std::vector<kelvane_resource::Uuid> data_types;
    };
    std::map<std::string, PluginLoaders, std::less<>> plugin_loaders;
    bool plugins_enabled = false;
    // The loop's time source: the monotonic clock unless a test sets its own.
    LoopClock clock;

private:
    void handle_async_tasks(LoopController loop_controller, float& lag, float dt);
    void pump_ui_messages(LoopController loop_controller, float& lag, float dt);
    script::EngineParts script_parts();
};

// The scene stage of a step: every enabled scene, in pool order, updated
// with its frame size (its render target's, else `window_size`) and dt.
// A render target that is not a rectangle texture stops the program.
void update_scenes(scene::SceneContainer& scenes, glm::vec2 window_size, float dt);

}  // namespace kelvane_impl::engine
