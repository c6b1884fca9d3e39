#include "kelvane-impl/engine/engine.hpp"

#include <utility>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/cache_upkeep.hpp"
#include "kelvane-impl/engine/hotreload.hpp"
#include "kelvane-impl/engine/model_reload.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

void queue_plugin_error(GameErrorQueue& errors, GameResult result, std::string_view method) {
    if (!result)
        errors.push_back(GameErrorContainer{std::move(result.error()), error_origin::Plugin{method}});
}

// The frame a scene is drawn into: its render target's, else the window's.
glm::vec2 frame_size_of(const scene::Scene& scene, glm::vec2 window_size) {
    const auto& target = scene.rendering_options->render_target;
    if (!target) return window_size;
    // Only a loaded texture can be a render target; reading one that is not
    // stops the program with the resource layer's own words.
    auto data = target->data_ref();
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&data.get().kind());
    if (rectangle == nullptr) common::panic("only rectangle textures can be used as render target!");
    return {static_cast<float>(rectangle->width), static_cast<float>(rectangle->height)};
}

}  // namespace

Engine::Engine(Parts parts)
    : graphics_context(parts.graphics_context_params),
      resource_manager(std::move(parts.resource_manager)),
      scenes(parts.sound_engine),
      task_pool(std::move(parts.task_pool)),
      model_events_receiver(std::move(parts.model_events_receiver)),
      sound_engine(std::move(parts.sound_engine)),
      serialization_context(std::move(parts.serialization_context)),
      widget_constructors(std::move(parts.widget_constructors)),
      dyn_type_constructors(std::move(parts.dyn_type_constructors)) {}

Engine::~Engine() {
    std::vector<SceneHandle> handles;
    for (auto [handle, scene] : scenes.pool().pairs()) handles.push_back(handle);
    // Removed scenes wait on the removed list, where the last script pass
    // tells their scripts they are gone.
    for (SceneHandle handle : handles) scenes.remove(handle);
    bool running = false;
    enable_plugins(std::nullopt, false, LoopController::headless(running));
    // Plug-ins never switched on are still here.
    for (PluginContainer& container : plugins)
        if (DynamicPlugin* dynamic = container.dynamic()) retired_libraries.push_back(dynamic->unload());
    // Loaders that load through the manager (materials, tile sets) hold it,
    // and it holds them: without letting them go here the manager, its
    // worker threads and its watcher would outlive the engine.
    *resource_manager.state()->loaders()->safe_lock() = kelvane_resource::ResourceLoadersContainer();
}

PluginContext Engine::plugin_context(LoopController loop_controller, float& lag, float dt) {
    return PluginContext{loop_controller,       scenes,
                         resource_manager,      user_interfaces,
                         graphics_context,      lag,
                         serialization_context, widget_constructors,
                         dyn_type_constructors, performance_statistics,
                         script_processor,      task_pool,
                         input_state,           dt,
                         elapsed_time};
}

void Engine::register_plugin_types(Plugin& plugin) {
    const auto loaders = [&] { return resource_manager.state()->loaders()->safe_lock()->loaders(); };
    const auto before = loaders();
    PluginRegistrationContext registration{serialization_context, widget_constructors, dyn_type_constructors,
                                           resource_manager};
    queue_plugin_error(game_errors, plugin.register_types(registration), "register");
    PluginLoaders& added = plugin_loaders[std::string(plugin.assembly_name())];
    for (const auto& loader : loaders()) {
        if (std::ranges::find(before, loader) != before.end()) continue;
        added.loaders.push_back(loader.get());
        added.data_types.push_back(loader->data_type_uuid());
    }
}

script::EngineParts Engine::script_parts() {
    return script::EngineParts{plugins,          resource_manager, task_pool,
                               graphics_context, user_interfaces,  input_state};
}

void Engine::enable_plugins(std::optional<std::string> scene_path, bool enabled,
                            LoopController loop_controller) {
    if (enabled == plugins_enabled) return;
    plugins_enabled = enabled;

    if (enabled) {
        const std::optional<std::string_view> path =
            scene_path ? std::optional<std::string_view>(*scene_path) : std::nullopt;
        for (PluginContainer& container : plugins) {
            Plugin* plugin = container.try_get();
            if (plugin == nullptr) continue;
            float lag = 0.0f;
            PluginContext context = plugin_context(loop_controller, lag, 0.0f);
            queue_plugin_error(game_errors, plugin->init(path, context), "init");
        }
        return;
    }

    // The scripts hear of their scenes' end while the plug-ins they may
    // reach are still there.
    const auto start = SteadyClock::now();
    script_processor.handle_scripts(scenes, script_parts(), 0.0f, elapsed_time, game_errors);
    performance_statistics.scripts_update_time = elapsed_since(start);

    std::vector<PluginContainer> taken = std::exchange(plugins, {});
    for (PluginContainer& container : taken) {
        float lag = 0.0f;
        PluginContext context = plugin_context(loop_controller, lag, 0.0f);
        if (Plugin* plugin = container.try_get())
            queue_plugin_error(game_errors, plugin->on_deinit(context), "on_deinit");
        // Its end comes now, failed or not, before the next one is told.
        if (DynamicPlugin* dynamic = container.dynamic()) retired_libraries.push_back(dynamic->unload());
        PluginContainer gone = std::move(container);
    }
}

void Engine::handle_async_tasks(LoopController loop_controller, float& lag, float dt) {
    while (std::optional<TaskResult> result = task_pool.try_take_result()) {
        if (auto found = task_pool.plugin_task_handlers.find(result->id);
            found != task_pool.plugin_task_handlers.end()) {
            PluginTaskHandler handler = std::move(found->second);
            task_pool.plugin_task_handlers.erase(found);
            PluginContext context = plugin_context(loop_controller, lag, dt);
            queue_plugin_error(game_errors, handler(std::move(result->payload), plugins, context),
                               "handle_async_tasks");
            continue;
        }
        auto found = task_pool.node_task_handlers.find(result->id);
        // Nobody waits for this one.
        if (found == task_pool.node_task_handlers.end()) continue;
        NodeTaskHandler handler = std::move(found->second);
        task_pool.node_task_handlers.erase(found);

        // The script may be gone with its scene, node or record; then so is
        // the reason to hear the result.
        auto& scripted = script_processor.scripted_scenes_mut();
        auto scripted_scene = std::ranges::find_if(
            scripted, [&](const script::ScriptedScene& s) { return s.handle == handler.scene_handle; });
        if (scripted_scene == scripted.end() || !scenes.is_valid_handle(handler.scene_handle)) continue;
        scene::Scene& scene = scenes[handler.scene_handle];
        scene::node::Node* node = scene.graph.try_get_mut(handler.node_handle);
        if (node == nullptr) continue;
        auto& records = node->base_mut().scripts;
        if (handler.script_index >= records.size() || !records[handler.script_index].script) continue;

        script::Script script = std::move(*records[handler.script_index].script);
        records[handler.script_index].script.reset();
        script::ScriptCallContext context{dt,
                                          elapsed_time,
                                          plugins,
                                          scene,
                                          handler.scene_handle,
                                          handler.node_handle,
                                          handler.script_index,
                                          resource_manager,
                                          scripted_scene->message_sender,
                                          scripted_scene->message_dispatcher,
                                          task_pool,
                                          graphics_context,
                                          user_interfaces,
                                          input_state};
        queue_plugin_error(game_errors, handler.closure(std::move(result->payload), script, context),
                           "handle_async_tasks");

        // Back into its slot, unless the callable asked for its removal:
        // then it goes to the processor to be told.
        node = scene.graph.try_get_mut(handler.node_handle);
        if (node == nullptr) continue;
        auto& now_records = node->base_mut().scripts;
        if (handler.script_index >= now_records.size()) continue;
        scene::base::ScriptRecord& record = now_records[handler.script_index];
        if (record.should_be_deleted) {
            auto sent =
                scene.graph.script_message_sender().send(scene::base::node_script_message::DestroyScript{
                    handler.node_handle, handler.script_index, std::move(script)});
            if (!sent)
                Log::writeln(MessageKind::Error, "Operation failed! Reason: sending on a closed channel");
        } else {
            record.script = std::move(script);
        }
    }
}

void Engine::pump_ui_messages(LoopController loop_controller, float& lag, float dt) {
    // The interfaces live now, the plug-ins' update included: one made while
    // the messages are offered waits for the next step.
    for (UserInterfaceHandle handle : user_interfaces.handles()) {
        // A plug-in may remove the interface while it hears one of its
        // messages; the rest of them are not taken then.
        while (EngineUserInterface* entry = user_interfaces.at(handle)) {
            // The toolkit takes what was sent to its widgets and lays out
            // before it hands a message out.
            std::optional<kelvane_ui::UiMessage> message = entry->ui.poll_message();
            if (!message) break;
            PluginContext context = plugin_context(loop_controller, lag, dt);
            for (PluginContainer& container : plugins)
                if (Plugin* plugin = container.try_get())
                    queue_plugin_error(game_errors, plugin->on_ui_message(context, *message, handle),
                                       "on_ui_message");
        }
    }
}

void Engine::pre_update(float dt, LoopController loop_controller, float& lag) {
    const auto start = SteadyClock::now();
    if (plugins_enabled) {
        handle_async_tasks(loop_controller, lag, dt);
        PluginContext context = plugin_context(loop_controller, lag, dt);
        for (PluginContainer& container : plugins)
            if (Plugin* plugin = container.try_get())
                queue_plugin_error(game_errors, plugin->update(context), "update");
        pump_ui_messages(loop_controller, lag, dt);
    }
    performance_statistics.plugins_update_time = elapsed_since(start);

    const auto scripts_start = SteadyClock::now();
    script_processor.handle_scripts(scenes, script_parts(), dt, elapsed_time, game_errors);
    performance_statistics.scripts_update_time = elapsed_since(scripts_start);

    resource_manager.update(dt);

    propagate_model_reloads(model_events_receiver, resource_manager, scenes);

    // Without a window the scenes are drawn nowhere; a frame of 1 × 1 keeps
    // the cameras' aspect finite.
    glm::vec2 window_size(1.0f, 1.0f);
    if (InitializedGraphicsContext* context = graphics_context.initialized()) {
        const WindowSize inner = context->window->inner_size();
        window_size = {static_cast<float>(inner.width), static_cast<float>(inner.height)};
        update_renderer_caches(*context->renderer, resource_manager);
    }
    update_scenes(scenes, window_size, dt);
}

void update_scenes(scene::SceneContainer& scenes, glm::vec2 window_size, float dt) {
    for (auto [handle, scene] : scenes.pool_mut().pairs()) {
        if (!*scene.enabled) continue;
        scene.update(frame_size_of(scene, window_size), dt, scene::graph::GraphUpdateSwitches{});
    }
}

}  // namespace kelvane_impl::engine
