#include "kelvane-impl/engine/event_loop.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/frame.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/input_state.hpp"
#include "kelvane-impl/engine/scripted_scenes.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace kelvane_impl::engine {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

float fixed_step(const std::atomic<std::uint32_t>& update_rate) {
    return 1.0f / static_cast<float>(std::max<std::uint32_t>(update_rate.load(), 1));
}

void queue_script_error(Engine& engine, GameResult result, SceneHandle scene, NodeHandle node) {
    if (!result)
        engine.game_errors.push_back(
            GameErrorContainer{std::move(result.error()), error_origin::Script{"on_os_event", scene, node}});
}

void send_for_destruction(scene::Scene& scene, NodeHandle node, std::size_t index, script::Script script) {
    auto sent = scene.graph.script_message_sender().send(
        scene::base::node_script_message::DestroyScript{node, index, std::move(script)});
    if (!sent) Log::writeln(MessageKind::Error, "Operation failed! Reason: sending on a closed channel");
}

}  // namespace

bool frame_cap_allows(std::optional<Instant>& next_frame, std::uint32_t cap, Instant now) {
    if (cap == 0) return true;
    const auto period = std::chrono::duration_cast<Instant::duration>(
        std::chrono::duration<double>(1.0 / static_cast<double>(cap)));
    if (!next_frame) {
        next_frame = now + period;
        return true;
    }
    if (now < *next_frame) return false;
    next_frame = now >= *next_frame + period ? now + period : *next_frame + period;
    return true;
}

ExecutorEventLoop::ExecutorEventLoop(std::unique_ptr<Engine> engine,
                                     std::optional<std::string> override_scene_,
                                     std::shared_ptr<std::atomic<std::uint32_t>> update_rate_,
                                     std::shared_ptr<std::atomic<std::uint32_t>> frame_rate_cap_)
    : override_scene(std::move(override_scene_)),
      previous(engine->clock.now()),
      update_rate(std::move(update_rate_)),
      frame_rate_cap(std::move(frame_rate_cap_)),
      engine_(std::move(engine)) {}

void ExecutorEventLoop::offer_to_plugins(const OsEvent& event, LoopController controller, float dt) {
    Engine& e = *engine_;
    if (e.plugins_enabled) {
        for (PluginContainer& container : e.plugins) {
            Plugin* plugin = container.try_get();
            if (plugin == nullptr) continue;
            PluginContext context = e.plugin_context(controller, lag, dt);
            GameResult result = plugin->on_os_event(event, context);
            if (!result)
                e.game_errors.push_back(
                    GameErrorContainer{std::move(result.error()), error_origin::Plugin{"on_os_event"}});
        }
        return;
    }
    if (!e.resource_manager.registry_is_loaded()) return;
    e.enable_plugins(override_scene, true, controller);
    while (!context_notifications.empty()) {
        const ContextNotification change = context_notifications.front();
        context_notifications.pop_front();
        if (change == ContextNotification::Created)
            e.handle_graphics_context_created_by_plugins(controller, lag, dt);
        else
            e.handle_graphics_context_destroyed_by_plugins(controller, lag, dt);
    }
}

void ExecutorEventLoop::offer_to_scripts(const OsEvent& event, float dt) {
    Engine& e = *engine_;
    const std::vector<SceneHandle> handles =
        register_scripted_scenes(e.script_processor, e.scenes, e.resource_manager);
    for (const SceneHandle scene_handle : handles) {
        auto& scripted = e.script_processor.scripted_scenes_mut();
        auto record = std::ranges::find_if(
            scripted, [&](const script::ScriptedScene& s) { return s.handle == scene_handle; });
        if (record == scripted.end()) continue;
        if (!e.scenes.is_valid_handle(scene_handle)) common::panic("The handle must be valid!");
        scene::Scene& scene = e.scenes[scene_handle];
        if (!*scene.enabled) continue;

        const auto& records = scene.graph.pool().records();
        if (records.size() > std::numeric_limits<std::uint32_t>::max())
            common::panic("A scene's node pool is longer than a 32-bit count.");
        const auto count = static_cast<std::uint32_t>(records.size());
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::uint32_t generation = scene.graph.pool().records()[index].generation;
            const NodeHandle handle = generation == 0 ? NodeHandle{} : NodeHandle(index, generation);
            for (std::size_t script_index = 0;; ++script_index) {
                scene::node::Node* node = scene.graph.try_get_mut(handle);
                // A list exactly as long as the index has nothing there.
                if (node == nullptr || !node->base().global_enabled ||
                    node->base().scripts.size() <= script_index)
                    break;
                auto& slot = node->base_mut().scripts[script_index];
                if (!slot.script) break;
                script::Script script = std::move(*slot.script);
                slot.script.reset();

                if (script.initialized && script.started) {
                    script::ScriptCallContext context{dt,
                                                      e.elapsed_time,
                                                      e.plugins,
                                                      scene,
                                                      scene_handle,
                                                      handle,
                                                      script_index,
                                                      e.resource_manager,
                                                      record->message_sender,
                                                      record->message_dispatcher,
                                                      e.task_pool,
                                                      e.graphics_context,
                                                      e.user_interfaces,
                                                      e.input_state};
                    GameResult result = script.instance().on_os_event(event, context);
                    const scene::node::Node* owner = scene.graph.try_get(handle);
                    queue_script_error(e, std::move(result), scene_handle,
                                       owner != nullptr ? owner->base().self_handle : NodeHandle{});
                }

                node = scene.graph.try_get_mut(handle);
                if (node == nullptr) {
                    send_for_destruction(scene, handle, script_index, std::move(script));
                    continue;
                }
                auto& now_records = node->base_mut().scripts;
                if (now_records.size() <= script_index) common::panic("Scripts array cannot be modified!");
                if (now_records[script_index].should_be_deleted)
                    send_for_destruction(scene, handle, script_index, std::move(script));
                else
                    now_records[script_index].script = std::move(script);
            }
        }
    }
}

void ExecutorEventLoop::act_on_window_event(const os_event::WindowEventKind& event, LoopController controller,
                                            float dt) {
    Engine& e = *engine_;
    if (const auto* resized = std::get_if<os_event::Resized>(&event)) {
        if (renderer::Renderer* r = e.graphics_context.renderer()) {
            r->frame_size = {std::max<std::uint32_t>(resized->width, 1),
                             std::max<std::uint32_t>(resized->height, 1)};
            r->server->set_frame_size(resized->width, resized->height);
        }
    } else if (std::holds_alternative<os_event::CloseRequested>(event)) {
        if (ActiveLoop* loop = controller.active_loop()) loop->exit();
    } else if (std::holds_alternative<os_event::RedrawRequested>(event)) {
        if (!frame_cap_allows(next_frame, frame_rate_cap->load(), e.clock.now())) return;
        render_frame(e, controller, lag, dt);
    }
    if (std::optional<kelvane_ui::OsEvent> translated = translate_for_user_interfaces(event))
        e.user_interfaces.for_each(
            [&](EngineUserInterface& entry) { entry.ui.process_os_event(*translated); });
}

void ExecutorEventLoop::handle(const OsEvent& event, ActiveLoop& loop) {
    Engine& e = *engine_;
    loop.set_poll();
    const float dt = fixed_step(*update_rate);
    const LoopController controller = LoopController::window_target(loop);

    e.input_state.record(event);
    offer_to_plugins(event, controller, dt);
    offer_to_scripts(event, dt);

    if (const auto* window = std::get_if<os_event::Window>(&event.kind)) {
        act_on_window_event(window->event, controller, dt);
    } else if (std::holds_alternative<os_event::Resumed>(event.kind)) {
        if (auto made = e.initialize_graphics_context(loop); !made)
            common::panic("Unable to initialize graphics context!: " + made.error().debug());
        if (e.plugins_enabled)
            e.handle_graphics_context_created_by_plugins(controller, lag, dt);
        else
            context_notifications.push_back(ContextNotification::Created);
    } else if (std::holds_alternative<os_event::Suspended>(event.kind)) {
        if (auto destroyed = e.destroy_graphics_context(); !destroyed)
            common::panic("Unable to destroy graphics context!: " + destroyed.error().debug());
        if (e.plugins_enabled)
            e.handle_graphics_context_destroyed_by_plugins(controller, lag, dt);
        else
            context_notifications.push_back(ContextNotification::Destroyed);
    } else if (std::holds_alternative<os_event::QueueDrained>(event.kind)) {
        game_loop_iteration(e, controller, previous, lag, dt);
    }
}

}  // namespace kelvane_impl::engine
