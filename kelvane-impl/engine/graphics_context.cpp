#include "kelvane-impl/engine/graphics_context.hpp"

#include "kelvane-impl/engine/sdl_shell.hpp"
#include "kelvane-impl/engine/ui_targets.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/renderer/ui_renderer.hpp"

namespace kelvane_impl::engine {

GraphicsServerConstructor default_graphics_server_constructor() {
    using Result = std::expected<OpenedWindow, kelvane_graphics::FrameworkError>;
    return std::make_shared<
        const std::function<Result(const GraphicsContextParams&, ActiveLoop&, WindowAttributes, bool)>>(
        [](const GraphicsContextParams& params, ActiveLoop& loop, WindowAttributes attributes,
           bool label_gpu_objects) -> Result {
            kelvane_graphics_gl::GlServerOptions options;
            options.vsync = params.vsync_mode;
            options.msaa_sample_count = params.sample_count;
            options.window = std::move(attributes);
            options.named_objects = label_gpu_objects;
            auto server = kelvane_graphics_gl::GlGraphicsServer::create(options);
            if (!server) return std::unexpected(std::move(server.error()));
            std::unique_ptr<Window> window = make_sdl_window((*server)->sdl_window(), loop);
            return OpenedWindow{std::move(window), std::move(*server)};
        });
}

WindowAttributes carried_over_attributes(const Window& window, const WindowAttributes& previous) {
    WindowAttributes attributes;
    const WindowSize size = window.inner_size();
    attributes.width = size.width;
    attributes.height = size.height;
    attributes.position = window.outer_position();
    attributes.resizable = window.is_resizable();
    attributes.title = window.title();
    attributes.maximized = window.is_maximized();
    attributes.decorated = window.is_decorated();
    attributes.visible = window.is_visible().value_or(true);
    attributes.min_inner_size = previous.min_inner_size;
    attributes.max_inner_size = previous.max_inner_size;
    attributes.icon = previous.icon;
    attributes.active = previous.active;
    return attributes;
}

InitializedGraphicsContext::InitializedGraphicsContext(std::unique_ptr<Window> window_,
                                                       std::unique_ptr<renderer::Renderer> renderer_,
                                                       std::unique_ptr<renderer::UiRenderer> ui_renderer_,
                                                       GraphicsContextParams params_)
    : window(std::move(window_)),
      renderer(std::move(renderer_)),
      ui_renderer(std::move(ui_renderer_)),
      ui_targets(std::make_unique<UiTargets>()),
      params(std::move(params_)) {}

InitializedGraphicsContext::~InitializedGraphicsContext() {
    window.reset();
    ui_targets.reset();
    ui_renderer.reset();
    renderer.reset();
}

GraphicsContext::GraphicsContext(GraphicsContextParams params) : params_(std::move(params)) {}
GraphicsContext::~GraphicsContext() = default;
GraphicsContext::GraphicsContext(GraphicsContext&&) noexcept = default;
GraphicsContext& GraphicsContext::operator=(GraphicsContext&&) noexcept = default;

const GraphicsContextParams& GraphicsContext::params() const {
    return initialized_ ? initialized_->params : params_;
}

renderer::Renderer* GraphicsContext::renderer() {
    return initialized_ ? initialized_->renderer.get() : nullptr;
}

Window* GraphicsContext::window() {
    return initialized_ ? initialized_->window.get() : nullptr;
}

void GraphicsContext::set_initialized(std::unique_ptr<InitializedGraphicsContext> context) {
    initialized_ = std::move(context);
    params_ = GraphicsContextParams{};
}

void GraphicsContext::set_not_initialized(GraphicsContextParams params) {
    initialized_.reset();
    params_ = std::move(params);
}

}  // namespace kelvane_impl::engine
