#pragma once
// GlGraphicsServer: the graphics server on an OpenGL context. It opens an SDL
// window with an OpenGL 3.3 core debug context (OpenGL ES 3.0 when that is
// refused), loads GL functions through libepoxy, and keeps a cache of GL
// state (state.hpp) through which every state change goes, so that each draw
// sends only what differs.
//
// What callers may rely on:
// - The server, its objects and the context belong to the creating thread;
//   the context stays current there for the server's whole life. One server
//   at a time per thread.
// - Objects keep a weak handle: after the server is gone they send nothing.
// - `invalidate_resource_bindings_cache` zeroes the pipeline counters and
//   keeps every cached binding.
// - A swap interval the driver refuses is logged as a warning with the
//   driver's reason; the server is still made (Xvfb's GLX refuses them all).
// - Debug builds check for GL errors after every operation and stop with
//   "GL error 0x0502 left by read_pixels".

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-graphics-gl/borrow_cell.hpp"
#include "kelvane-graphics-gl/state.hpp"
#include "kelvane-graphics-gl/timer.hpp"
#include "kelvane-graphics/server.hpp"

namespace kelvane_graphics_gl {

using namespace kelvane_graphics;

// The waiting mode for the screen: 0 no wait, 1 every vertical blank, 2 the
// adaptive interval (late frames shown at once). Other numbers mean Off.
enum class VsyncMode : std::uint8_t { Off = 0, On = 1, Adaptive = 2 };

VsyncMode vsync_mode_from(std::uint32_t value);

// Which contexts to ask for: OpenGL 3.3 core first and ES 3.0 when it is
// refused, or ES 3.0 only.
enum class ContextRequest : std::uint8_t { CoreThenEs, EsOnly };

// A window size or position in physical pixels.
struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
struct WindowPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// A window icon: RGBA8 pixels, rows from the top, width × height × 4 bytes.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const WindowIcon&, const WindowIcon&) = default;
};

// Why pixels cannot be a window's icon ("the icon is 0 by 64 pixels; its
// sides must be 1 to 4096", "the icon holds 100 bytes, not the 16384 of 64
// by 64 RGBA pixels"); none when they can. The server leaves such an icon out.
std::optional<std::string> window_icon_refusal(const WindowIcon& icon);

// What the window is opened with. Sides are clamped to 1 .. 16384 when it
// is made; a position of none lets the window system place it.
struct WindowAttributes {
    std::string title = "Velarkin";
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::optional<WindowPosition> position;
    std::optional<WindowIcon> icon;
    bool visible = true;
    bool resizable = true;
    bool maximized = false;
    bool decorated = true;
    // Whether showing the window gives it the focus.
    bool active = true;
    std::optional<WindowSize> min_inner_size;
    std::optional<WindowSize> max_inner_size;
    // Fullscreen at the desktop's own mode on the current monitor.
    bool borderless_fullscreen = false;
    // On X11: typed as a utility window instead of a normal one.
    bool utility = false;
    // The window system's application name and class (X11's WM_CLASS); empty
    // leaves SDL's.
    std::string application_name;
    std::string application_class;
    friend bool operator==(const WindowAttributes&, const WindowAttributes&) = default;
};

// A rectangle of a display in pixels.
struct DisplayArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// Where a window is made and how large.
struct WindowPlace {
    std::optional<WindowPosition> position;  // none lets the window system place it
    WindowSize size;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The place of a window with these attributes on a display whose whole area
// is `whole` and whose usable area (the whole less the desktop's panels) is
// `usable`. A borderless fullscreen window takes the whole area: a desktop
// without a window manager would keep the asked size while the frame is
// drawn at the display's. Any other window keeps its asked size within the
// usable area, so that a size larger than the screen still shows the whole
// frame; a window that had to shrink and has no asked position is centred
// there. An area that is not known, or empty, leaves the asked place.
WindowPlace window_place(const WindowAttributes& attributes, std::optional<DisplayArea> whole,
                         std::optional<DisplayArea> usable);

struct GlServerOptions {
    VsyncMode vsync = VsyncMode::On;
    std::optional<std::uint8_t> msaa_sample_count;
    WindowAttributes window;
    bool named_objects = false;  // GL labels and debug groups
    ContextRequest context = ContextRequest::CoreThenEs;
};

// The cached memory of GPU objects: bytes of every texture level and buffer.
struct MemoryCounters {
    std::uint64_t texture_bytes = 0;
    std::uint64_t buffer_bytes = 0;
};

class GlGraphicsServer final : public GraphicsServer {
    struct Private {};

public:
    // Opens the window and the context. The window belongs to the server and
    // closes with it.
    static std::expected<std::shared_ptr<GlGraphicsServer>, FrameworkError> create(
        const GlServerOptions& options);

    GlGraphicsServer(Private, void* window, void* context, bool is_gles, bool named_objects);
    ~GlGraphicsServer() override;

    // ---- GraphicsServer
    GpuResult<GpuBuffer> create_buffer(const GpuBufferDescriptor& descriptor) override;
    GpuResult<GpuTexture> create_texture(const GpuTextureDescriptor& descriptor) override;
    GpuResult<GpuSampler> create_sampler(const GpuSamplerDescriptor& descriptor) override;
    GpuResult<GpuFrameBuffer> create_frame_buffer(std::optional<Attachment> depth_attachment,
                                                  std::vector<Attachment> color_attachments) override;
    GpuFrameBuffer back_buffer() override;
    GpuResult<GpuQuery> create_query() override;
    GpuResult<GpuShader> create_shader(std::string name, ShaderKind kind, std::string source,
                                       std::span<const ShaderResourceDefinition> resources,
                                       std::int64_t line) override;
    GpuResult<GpuProgram> create_program(std::string_view name, std::string vertex_source,
                                         std::int64_t vertex_line, std::string fragment_source,
                                         std::int64_t fragment_line,
                                         std::span<const ShaderResourceDefinition> resources) override;
    GpuResult<GpuProgram> create_program_from_shaders(
        std::string_view name, const GpuShader& vertex_shader, const GpuShader& fragment_shader,
        std::span<const ShaderResourceDefinition> resources) override;
    GpuResult<GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name, std::size_t pixel_size,
                                                           std::size_t pixel_count) override;
    GpuResult<GpuGeometryBuffer> create_geometry_buffer(const GeometryBufferDescriptor& descriptor) override;
    void flush() override;
    void finish() override;
    void invalidate_resource_bindings_cache() override;
    PipelineStatistics pipeline_statistics() const override;
    std::expected<void, FrameworkError> swap_buffers() override;
    void set_frame_size(std::uint32_t width, std::uint32_t height) override;
    ServerCapabilities capabilities() const override;
    void set_polygon_fill_mode(PolygonFace face, PolygonFillMode mode) override;
    void generate_mipmap(const GpuTexture& texture) override;
    ServerMemoryUsage memory_usage() const override;
    void push_debug_group(std::string_view name) override;
    void pop_debug_group() override;

    // ---- What the client and the renderer reach through the concrete server
    bool is_gles() const { return is_gles_; }
    bool named_objects() const { return named_objects_; }
    // The context offers debug output (labels and groups).
    bool supports_debug_output() const { return debug_output_; }
    const std::set<std::string>& extensions() const { return extensions_; }
    bool has_extension(std::string_view name) const;
    // glGetString of a parameter (GL_RENDERER 0x1F01, GL_VENDOR 0x1F00, ...); empty when GL has none.
    std::string gl_string(std::uint32_t parameter) const;
    // glGetIntegerv of a parameter; 0 when GL refuses it (the error is drained).
    std::int64_t gl_integer(std::uint32_t parameter) const;
    // Changes the waiting mode (Adaptive falls back to a wait of one
    // vertical blank); the driver's reason alone when it refuses, for the
    // caller to word.
    std::expected<void, std::string> set_swap_interval(VsyncMode mode);
    // The window's drawable size in pixels.
    std::pair<std::uint32_t, std::uint32_t> drawable_size() const;
    // The SDL window the server draws into (an SDL_Window*); it closes with
    // the server.
    void* sdl_window() const { return window_; }

    BorrowCell<InnerState>& state() { return state_; }
    BorrowCell<MemoryCounters>& memory() { return memory_; }
    BorrowCell<GpuTimer>& gpu_timer() { return timer_; }
    std::weak_ptr<GlGraphicsServer> weak_gl();

    // ---- Cache setters: each compares with the cached value and sends only
    // a difference (counting binding changes where the statistics name them).
    void set_viewport(const Viewport& viewport);
    void set_scissor_test(bool enabled);
    // GL_FRAMEBUFFER sets both cached bindings; GL_READ_FRAMEBUFFER and
    // GL_DRAW_FRAMEBUFFER one each. 0 is the window's frame buffer.
    void set_framebuffer(std::uint32_t target, std::uint32_t framebuffer);
    void set_color_write(const ColorMask& mask);
    void set_depth_write(bool enabled);
    void set_stencil_mask(std::uint32_t mask);
    void set_clear_color(kelvane_core::color::Color color);
    void set_clear_depth(float depth);
    void set_clear_stencil(std::int32_t stencil);
    void set_program(std::uint32_t program);
    void set_vertex_array(std::uint32_t vertex_array);
    // Brings texture unit `unit` (0 to 31) to hold `texture` in `target`, and
    // nothing in its other slots.
    void set_texture(std::uint32_t unit, std::uint32_t target, std::optional<std::uint32_t> texture);
    void apply_draw_parameters(const DrawParameters& parameters);

private:
    void* window_;
    bool is_gles_;
    bool named_objects_;
    bool debug_output_ = false;
    std::set<std::string> extensions_;
    BorrowCell<InnerState> state_;
    BorrowCell<MemoryCounters> memory_;
    BorrowCell<GpuTimer> timer_;
};

// In debug builds: reads every pending GL error and stops with "GL error
// 0x0502 left by <operation>" when there was one. Nothing in release builds.
void check_gl_errors(std::string_view operation);

}  // namespace kelvane_graphics_gl
