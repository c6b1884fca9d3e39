#pragma once
// The engine's window and renderer: not initialised (only the parameters of
// the window and server to make) until the window shell resumes, then
// initialised (the window, the renderer on its graphics server, the UI
// drawing and a copy of the parameters) until it suspends. Scripts and
// plug-ins receive it by reference every call.
//
// What callers may rely on:
// - Copies of the parameters share one server constructor.
// - The default constructor opens an SDL window through
//   `GlGraphicsServer::create` with the parameters' waiting mode,
//   multisample count and labelling flag, and hands out that window.
// - Suspending rebuilds the window attributes from the live window (size,
//   position where the system reports one, resizable, title, maximized,
//   decorated, visible) and carries over from the old ones the minimum and
//   maximum size, the icon and the activation flag; fullscreen, the
//   utility type and the application name and class go back to defaults,
//   so a fullscreen window comes back windowed.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/engine/window.hpp"

namespace kelvane_impl::renderer {
class Renderer;
class UiRenderer;
}  // namespace kelvane_impl::renderer

namespace kelvane_impl::engine {

struct GraphicsContextParams;
struct UiTargets;

struct OpenedWindow {
    std::unique_ptr<Window> window;
    kelvane_graphics::SharedGraphicsServer server;
};

// Opens the window and makes its graphics server: given the parameters,
// the active loop, a copy of the window attributes and whether GPU objects
// carry their names.
using GraphicsServerConstructor =
    std::shared_ptr<const std::function<std::expected<OpenedWindow, kelvane_graphics::FrameworkError>(
        const GraphicsContextParams& params, ActiveLoop& loop, WindowAttributes attributes,
        bool label_gpu_objects)>>;

// The OpenGL server on an SDL window (header comment).
GraphicsServerConstructor default_graphics_server_constructor();

struct GraphicsContextParams {
    WindowAttributes window_attributes;
    GraphicsServerConstructor server_constructor = default_graphics_server_constructor();
    kelvane_graphics_gl::VsyncMode vsync_mode = kelvane_graphics_gl::VsyncMode::On;
    std::optional<std::uint8_t> sample_count;
    bool label_gpu_objects = false;
};

// The attributes a window comes back with after a suspend (header comment).
WindowAttributes carried_over_attributes(const Window& window, const WindowAttributes& previous);

// The counters of drawn frames the renderer's statistics do not hold.
struct FrameCounters {
    std::uint64_t frame_counter = 0;  // since the last frames-per-second reading
    std::uint64_t frames_per_second = 0;
    float pure_frame_time = 0.0f;  // s, to just before present
    float full_frame_time = 0.0f;  // s, to just after the swap
    std::uint64_t texture_cache_size = 0;
    std::uint64_t geometry_cache_size = 0;
    std::uint64_t shader_cache_size = 0;
    std::uint64_t uniform_buffer_count = 0;
};

struct InitializedGraphicsContext {
    InitializedGraphicsContext(std::unique_ptr<Window> window, std::unique_ptr<renderer::Renderer> renderer,
                               std::unique_ptr<renderer::UiRenderer> ui_renderer,
                               GraphicsContextParams params);
    // The window first, then the renderer with every GPU object.
    ~InitializedGraphicsContext();
    InitializedGraphicsContext(const InitializedGraphicsContext&) = delete;
    InitializedGraphicsContext& operator=(const InitializedGraphicsContext&) = delete;

    std::unique_ptr<Window> window;
    std::unique_ptr<renderer::Renderer> renderer;
    std::unique_ptr<renderer::UiRenderer> ui_renderer;
    // The frame buffers of user interfaces drawn into textures.
    std::unique_ptr<UiTargets> ui_targets;
    GraphicsContextParams params;
    FrameCounters frame_counters;
};

class GraphicsContext {
public:
    explicit GraphicsContext(GraphicsContextParams params = {});
    ~GraphicsContext();
    GraphicsContext(GraphicsContext&&) noexcept;
    GraphicsContext& operator=(GraphicsContext&&) noexcept;

    bool is_initialized() const { return initialized_ != nullptr; }
    // The parameters the next window is made with, or the copy the current
    // one was made with.
    const GraphicsContextParams& params() const;
    // Null while not initialised.
    InitializedGraphicsContext* initialized() { return initialized_.get(); }
    const InitializedGraphicsContext* initialized() const { return initialized_.get(); }
    renderer::Renderer* renderer();
    Window* window();

    void set_initialized(std::unique_ptr<InitializedGraphicsContext> context);
    // Back to not initialised with these parameters; the initialised state is
    // released (window first).
    void set_not_initialized(GraphicsContextParams params);

private:
    GraphicsContextParams params_;
    std::unique_ptr<InitializedGraphicsContext> initialized_;
};

}  // namespace kelvane_impl::engine
