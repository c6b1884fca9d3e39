// The graphics context's creation and destruction, and the plug-ins' notice
// of either.
#include <utility>

#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/engine/ui_targets.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/renderer/ui_renderer.hpp"

namespace kelvane_impl::engine {

namespace {

void notify_plugins(Engine& engine, LoopController loop_controller, float& lag, float dt, bool created) {
    if (!engine.plugins_enabled || engine.plugins.empty()) return;
    const std::string_view method =
        created ? "on_graphics_context_initialized" : "on_graphics_context_destroyed";
    for (PluginContainer& container : engine.plugins) {
        Plugin* plugin = container.try_get();
        if (plugin == nullptr) continue;
        PluginContext context = engine.plugin_context(loop_controller, lag, dt);
        GameResult result = created ? plugin->on_graphics_context_initialized(context)
                                    : plugin->on_graphics_context_destroyed(context);
        if (!result)
            engine.game_errors.push_back(
                GameErrorContainer{std::move(result.error()), error_origin::Plugin{method}});
    }
}

EngineError renderer_error(kelvane_graphics::FrameworkError error) {
    return EngineError{engine_error::Renderer{std::move(error)}};
}

}  // namespace

std::expected<void, EngineError> Engine::initialize_graphics_context(ActiveLoop& loop) {
    if (graphics_context.is_initialized())
        return std::unexpected(EngineError{engine_error::Custom{"Graphics context is already initialized!"}});
    GraphicsContextParams params = graphics_context.params();
    auto opened =
        (*params.server_constructor)(params, loop, params.window_attributes, params.label_gpu_objects);
    if (!opened) return std::unexpected(renderer_error(std::move(opened.error())));

    const WindowSize size = opened->window->inner_size();
    auto made = renderer::Renderer::create(opened->server, {size.width, size.height}, resource_manager);
    if (!made) return std::unexpected(renderer_error(std::move(made.error())));
    auto renderer = std::make_unique<renderer::Renderer>(std::move(*made));
    if (auto drawn = renderer->draw_first_views(resource_manager); !drawn)
        return std::unexpected(renderer_error(std::move(drawn.error())));
    // A window of no width or height draws nothing until it is resized.
    renderer->frame_size = {size.width, size.height};
    auto ui_renderer = renderer::UiRenderer::create(*opened->server);
    if (!ui_renderer) return std::unexpected(renderer_error(std::move(ui_renderer.error())));

    const glm::vec2 screen(static_cast<float>(size.width), static_cast<float>(size.height));
    user_interfaces.for_each([&](EngineUserInterface& entry) { entry.ui.update_layout(screen); });

    graphics_context.set_initialized(std::make_unique<InitializedGraphicsContext>(
        std::move(opened->window), std::move(renderer),
        std::make_unique<renderer::UiRenderer>(std::move(*ui_renderer)), std::move(params)));
    return {};
}

std::expected<void, EngineError> Engine::destroy_graphics_context() {
    InitializedGraphicsContext* initialized = graphics_context.initialized();
    if (initialized == nullptr)
        return std::unexpected(EngineError{engine_error::Custom{"Graphics context is already destroyed!"}});
    GraphicsContextParams params = initialized->params;
    params.window_attributes = carried_over_attributes(*initialized->window, params.window_attributes);
    graphics_context.set_not_initialized(std::move(params));
    return {};
}

void Engine::handle_graphics_context_created_by_plugins(LoopController loop_controller, float& lag,
                                                        float dt) {
    notify_plugins(*this, loop_controller, lag, dt, true);
}

void Engine::handle_graphics_context_destroyed_by_plugins(LoopController loop_controller, float& lag,
                                                          float dt) {
    notify_plugins(*this, loop_controller, lag, dt, false);
}

}  // namespace kelvane_impl::engine
