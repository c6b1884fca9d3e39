#include "kelvane-impl/engine/game_loop.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/frame.hpp"
#include "kelvane-impl/engine/hotreload.hpp"

namespace kelvane_impl::engine {

namespace {

// The user interfaces' screen: the window's inner size, (1, 1) without one.
glm::vec2 window_screen_size(Engine& engine) {
    const Window* window = engine.graphics_context.window();
    if (window == nullptr) return {1.0f, 1.0f};
    const WindowSize size = window->inner_size();
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

// The node's name as it is now; the node or its scene may be gone.
std::string node_name(const scene::SceneContainer& scenes, SceneHandle scene, NodeHandle node) {
    if (!scenes.is_valid_handle(scene)) return "<undefined>";
    const scene::node::Node* found = scenes[scene].graph.try_get(node);
    return found != nullptr ? std::string(found->base().name().text()) : std::string("<undefined>");
}

// The error's own words on the first line, what the engine says of its
// backtrace on the next.
void log_error(const scene::SceneContainer& scenes, const GameErrorContainer& queued) {
    const std::string reason = queued.error.kind.display();
    const std::string shown = queued.error.display();
    const std::string_view backtrace =
        std::string_view(shown).substr(std::min(shown.size(), reason.size() + 1));
    std::string head;
    if (const auto* plugin = std::get_if<error_origin::Plugin>(&queued.origin)) {
        head = fmt::format("An error occurred in {} plugin method. Reason: {}", plugin->method, reason);
    } else {
        const auto& script = std::get<error_origin::Script>(queued.origin);
        head =
            fmt::format("An error occurred during {} call in {} node (name: {}). Reason: {}", script.method,
                        script.node.to_string(), node_name(scenes, script.scene, script.node), reason);
    }
    Log::writeln_lines(MessageKind::Error, {head, backtrace});
}

}  // namespace

void drain_game_errors(Engine& engine, PluginContext& context) {
    while (!engine.game_errors.empty()) {
        GameErrorContainer queued = std::move(engine.game_errors.back());
        engine.game_errors.pop_back();
        if (!engine.plugins_enabled) {
            log_error(engine.scenes, queued);
            continue;
        }
        for (PluginContainer& container : engine.plugins) {
            Plugin* plugin = container.try_get();
            if (plugin != nullptr && !plugin->on_game_error(context, queued.error))
                log_error(engine.scenes, queued);
        }
    }
}

void reload_dynamic_plugins(Engine& engine, LoopController loop_controller, float& lag, float step) {
    for (std::size_t index = 0; index < engine.plugins.size(); ++index) {
        DynamicPlugin* dynamic = engine.plugins[index].dynamic();
        if (dynamic == nullptr || !dynamic->wants_reload()) continue;
        if (auto reloaded = engine.reload_plugin(index, loop_controller, lag, step); !reloaded) {
            // The others are asked again in the next step.
            Log::writeln(MessageKind::Error,
                         fmt::format("Unable to reload dynamic plugins. Reason: {}", reloaded.error()));
            return;
        }
    }
}

void game_loop_iteration(Engine& engine, LoopController loop_controller, Instant& previous, float& lag,
                         float step) {
    const float elapsed = seconds_between(previous, engine.clock.now());
    previous = engine.clock.now();
    lag = std::min(lag + elapsed, 4.0f * step);

    const Instant update_start = engine.clock.now();
    // A lag that is not a number runs nothing.
    const bool any_step = lag >= step;
    while (lag >= step) {
        engine.pre_update(step, loop_controller, lag);
        const auto ui_start = std::chrono::steady_clock::now();
        const glm::vec2 screen = window_screen_size(engine);
        engine.user_interfaces.for_each([&](EngineUserInterface& entry) { entry.ui.update(screen, step); });
        engine.performance_statistics.ui_update_time = elapsed_since(ui_start);
        engine.elapsed_time += step;

        const auto post_start = std::chrono::steady_clock::now();
        if (engine.graphics_context.is_initialized()) {
            if (engine.plugins_enabled) {
                PluginContext context = engine.plugin_context(loop_controller, lag, step);
                for (PluginContainer& container : engine.plugins) {
                    Plugin* plugin = container.try_get();
                    if (plugin == nullptr) continue;
                    GameResult result = plugin->post_update(context);
                    if (!result)
                        engine.game_errors.push_back(GameErrorContainer{std::move(result.error()),
                                                                        error_origin::Plugin{"post_update"}});
                }
                drain_game_errors(engine, context);
            }
            engine.input_state.reset_per_step();
        } else if (loop_controller.is_headless()) {
            PluginContext context = engine.plugin_context(loop_controller, lag, step);
            drain_game_errors(engine, context);
        }
        engine.performance_statistics.plugins_update_time += elapsed_since(post_start);
        if (engine.graphics_context.is_initialized() || loop_controller.is_headless())
            reload_dynamic_plugins(engine, loop_controller, lag, step);

        if (lag >= step)
            lag -= step;
        else if (lag < 0.0f)
            lag = 0.0f;
    }

    if (any_step) update_stage_micros(0, stage_sample_micros(update_start, engine.clock.now()));
    if (Window* window = engine.graphics_context.window()) window->request_redraw();
}

}  // namespace kelvane_impl::engine
