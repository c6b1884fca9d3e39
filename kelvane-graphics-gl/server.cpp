#include "kelvane-graphics-gl/server.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-graphics-gl/gl_values.hpp"

namespace kelvane_graphics_gl {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

VsyncMode vsync_mode_from(std::uint32_t value) {
    if (value == 1) return VsyncMode::On;
    if (value == 2) return VsyncMode::Adaptive;
    return VsyncMode::Off;
}

namespace {

// What the log says when the window's first waiting mode is refused; the
// driver's reason follows.
std::string_view refused_at_creation(VsyncMode mode) {
    switch (mode) {
        case VsyncMode::Adaptive:
            return "set_swap_interval fallback Wait(1) failed after Adaptive was rejected — driver refuses "
                   "both "
                   "adaptive and standard vsync.";
        case VsyncMode::On:
            return "set_swap_interval(Wait(1)) failed — driver rejected vsync-on request, frames will tear. "
                   "Check driver config (on Linux+NVIDIA: enable ForceCompositionPipeline in "
                   "nvidia-settings, "
                   "or set __GL_SYNC_TO_VBLANK=1).";
        case VsyncMode::Off:
            break;
    }
    return "set_swap_interval(DontWait) failed — driver rejected vsync-off request";
}

}  // namespace

std::optional<std::string> window_icon_refusal(const WindowIcon& icon) {
    constexpr std::uint32_t LARGEST_SIDE = 4096;
    if (icon.width == 0 || icon.height == 0 || icon.width > LARGEST_SIDE || icon.height > LARGEST_SIDE)
        return fmt::format("the icon is {} by {} pixels; its sides must be 1 to {}", icon.width, icon.height,
                           LARGEST_SIDE);
    const std::size_t wanted = std::size_t{icon.width} * icon.height * 4;
    if (icon.rgba.size() != wanted)
        return fmt::format("the icon holds {} bytes, not the {} of {} by {} RGBA pixels", icon.rgba.size(),
                           wanted, icon.width, icon.height);
    return std::nullopt;
}

void check_gl_errors([[maybe_unused]] std::string_view operation) {
#ifndef NDEBUG
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = error;
    }
    if (first != GL_NO_ERROR) common::panic(fmt::format("GL error 0x{:04X} left by {}", first, operation));
#endif
}

namespace {

// Timestamp queries for the GPU timer.
class GlTimerQueries final : public TimerQueries {
public:
    std::uint32_t generate() override {
        GLuint query = 0;
        glGenQueries(1, &query);
        return query;
    }
    void write_timestamp(std::uint32_t query) override { glQueryCounter(query, GL_TIMESTAMP); }
    bool available(std::uint32_t query) override {
        GLuint ready = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &ready);
        return ready != 0;
    }
    std::uint64_t result_ns(std::uint32_t query) override {
        GLuint64 value = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
        return value;
    }
};

// SDL's video subsystem, started once and kept for the process: starting
// it again after a quit reopens the display connection, which an X server
// may refuse for a moment.
bool acquire_video(std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = SDL_GetError();
    return false;
}

void set_context_attributes(const GlServerOptions& options, bool es) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No accelerated visual is required: software renderers serve too.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);
    if (options.msaa_sample_count) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, *options.msaa_sample_count);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RELEASE_BEHAVIOR, SDL_GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH);
    if (es) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
}

struct WindowAndContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

int clamped_side(std::uint32_t side) {
    return static_cast<int>(std::max<std::uint32_t>(1, std::min<std::uint32_t>(side, 16384)));
}

bool has_area(const std::optional<DisplayArea>& area) {
    return area && area->width > 0 && area->height > 0;
}

std::optional<DisplayArea> display_area(int display, bool usable) {
    SDL_Rect rect{};
    const int read =
        usable ? SDL_GetDisplayUsableBounds(display, &rect) : SDL_GetDisplayBounds(display, &rect);
    if (read != 0) return std::nullopt;
    return DisplayArea{rect.x, rect.y, rect.w, rect.h};
}

// The display that holds the asked position; the first without one.
int display_of(const std::optional<WindowPosition>& position) {
    if (!position) return 0;
    const int count = SDL_GetNumVideoDisplays();
    for (int display = 0; display < count; ++display) {
        SDL_Rect rect{};
        if (SDL_GetDisplayBounds(display, &rect) != 0) continue;
        if (position->x >= rect.x && position->x < rect.x + rect.w && position->y >= rect.y &&
            position->y < rect.y + rect.h)
            return display;
    }
    return 0;
}

// What SDL cannot take as a window flag goes in through its hints, read
// while the window is made.
void set_window_hints(const WindowAttributes& window) {
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, window.active ? "0" : "1");
    if (!window.application_name.empty()) SDL_SetHint(SDL_HINT_APP_NAME, window.application_name.c_str());
}

void apply_window_details(SDL_Window* window, const WindowAttributes& attributes) {
    if (attributes.min_inner_size)
        SDL_SetWindowMinimumSize(window, clamped_side(attributes.min_inner_size->width),
                                 clamped_side(attributes.min_inner_size->height));
    if (attributes.max_inner_size)
        SDL_SetWindowMaximumSize(window, clamped_side(attributes.max_inner_size->width),
                                 clamped_side(attributes.max_inner_size->height));
    const WindowIcon* icon = attributes.icon ? &*attributes.icon : nullptr;
    // An icon whose bytes do not cover its sides is left out rather than read past.
    if (icon != nullptr && !window_icon_refusal(*icon)) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(icon->rgba.data()), static_cast<int>(icon->width),
            static_cast<int>(icon->height), 32, static_cast<int>(icon->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
}

std::expected<WindowAndContext, std::string> open_window(const GlServerOptions& options, bool es) {
    set_context_attributes(options, es);
    const WindowAttributes& attributes = options.window;
    set_window_hints(attributes);
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= attributes.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (attributes.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (!attributes.decorated) flags |= SDL_WINDOW_BORDERLESS;
    if (attributes.borderless_fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (attributes.utility) flags |= SDL_WINDOW_UTILITY;
    const int display = display_of(attributes.position);
    const WindowPlace place =
        window_place(attributes, display_area(display, false), display_area(display, true));
    const int x = place.position ? place.position->x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = place.position ? place.position->y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    SDL_Window* window = SDL_CreateWindow(attributes.title.c_str(), x, y, static_cast<int>(place.size.width),
                                          static_cast<int>(place.size.height), flags);
    if (window == nullptr) return std::unexpected(std::string(SDL_GetError()));
    apply_window_details(window, attributes);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        return std::unexpected(std::move(error));
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        std::string error = SDL_GetError();
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return std::unexpected(std::move(error));
    }
    return WindowAndContext{window, context};
}

std::string extension_set_text(const std::set<std::string>& extensions) {
    std::string out = "{";
    bool first = true;
    for (const std::string& name : extensions) {
        out += first ? "\"" : ", \"";
        out += name;
        out += "\"";
        first = false;
    }
    return out + "}";
}

}  // namespace

WindowPlace window_place(const WindowAttributes& attributes, std::optional<DisplayArea> whole,
                         std::optional<DisplayArea> usable) {
    WindowPlace place{attributes.position,
                      {static_cast<std::uint32_t>(clamped_side(attributes.width)),
                       static_cast<std::uint32_t>(clamped_side(attributes.height))}};
    if (attributes.borderless_fullscreen) {
        if (!has_area(whole)) return place;
        return {WindowPosition{whole->x, whole->y},
                {static_cast<std::uint32_t>(whole->width), static_cast<std::uint32_t>(whole->height)}};
    }
    if (!has_area(usable)) return place;
    const WindowSize asked = place.size;
    place.size.width = std::min(asked.width, static_cast<std::uint32_t>(usable->width));
    place.size.height = std::min(asked.height, static_cast<std::uint32_t>(usable->height));
    if (place.size != asked && !place.position) {
        place.position =
            WindowPosition{usable->x + (usable->width - static_cast<std::int32_t>(place.size.width)) / 2,
                           usable->y + (usable->height - static_cast<std::int32_t>(place.size.height)) / 2};
    }
    return place;
}

std::expected<std::shared_ptr<GlGraphicsServer>, FrameworkError> GlGraphicsServer::create(
    const GlServerOptions& options) {
    std::string error;
    if (!acquire_video(error)) return std::unexpected(FrameworkError::custom(error));
    bool is_gles = options.context == ContextRequest::EsOnly;
    auto opened = open_window(options, is_gles);
    if (!opened && !is_gles) {
        is_gles = true;
        opened = open_window(options, true);
    }
    if (!opened) {
        return std::unexpected(FrameworkError::custom(opened.error()));
    }
    auto server = std::make_shared<GlGraphicsServer>(Private{}, opened->window, opened->context, is_gles,
                                                     options.named_objects);
    // The waiting mode. A refusal is only a warning: headless X servers
    // refuse every interval, and the game runs without the wait.
    if (auto set = server->set_swap_interval(options.vsync); !set) {
        Log::writeln(MessageKind::Warning,
                     fmt::format("{}: {}", refused_at_creation(options.vsync), set.error()));
    }
    return server;
}

GlGraphicsServer::GlGraphicsServer(Private, void* window, void* context, bool is_gles, bool named_objects)
    : window_(window),
      is_gles_(is_gles),
      named_objects_(named_objects),
      timer_(false, std::make_unique<GlTimerQueries>()) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) {
        common::panic("Reading GL_VERSION failed. Make sure there is a valid GL context currently active.");
    }
    const std::string version_text = version;
    const bool reports_es =
        version_text.starts_with("WebGL ") || version_text.find(" ES ") != std::string::npos;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr) extensions_.emplace(name);
    }
    debug_output_ = (!reports_es && epoxy_gl_version() >= 43) || has_extension("GL_KHR_debug");
    Log::writeln(MessageKind::Information, "Supported GL Extensions: " + extension_set_text(extensions_));

    glDepthFunc(GL_LEQUAL);
    if (has_extension("GL_ARB_seamless_cubemap_per_texture")) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    {
        auto state = state_.borrow_mut();
        state->context = context;
        state->surface = static_cast<SDL_Window*>(window);
        state->is_gles = is_gles;
    }
    timer_.borrow_mut().operator*() = GpuTimer(!reports_es, std::make_unique<GlTimerQueries>());
    check_gl_errors("the server's creation");
}

GlGraphicsServer::~GlGraphicsServer() {
    auto state = state_.borrow_mut();
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(state->context);
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

std::weak_ptr<GlGraphicsServer> GlGraphicsServer::weak_gl() {
    return std::static_pointer_cast<GlGraphicsServer>(shared_from_this());
}

bool GlGraphicsServer::has_extension(std::string_view name) const {
    return extensions_.contains(std::string(name));
}

std::string GlGraphicsServer::gl_string(std::uint32_t parameter) const {
    const auto* text = reinterpret_cast<const char*>(glGetString(parameter));
    while (glGetError() != GL_NO_ERROR) {
    }
    return text != nullptr ? std::string(text) : std::string();
}

std::int64_t GlGraphicsServer::gl_integer(std::uint32_t parameter) const {
    GLint64 value = 0;
    glGetInteger64v(parameter, &value);
    if (glGetError() != GL_NO_ERROR) {
        while (glGetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    return value;
}

std::expected<void, std::string> GlGraphicsServer::set_swap_interval(VsyncMode mode) {
    auto state = state_.borrow_mut();
    SDL_GL_MakeCurrent(state->surface, state->context);
    switch (mode) {
        case VsyncMode::Adaptive:
            // A driver without the tear-control extension still has the
            // plain wait.
            if (SDL_GL_SetSwapInterval(-1) == 0) return {};
            if (SDL_GL_SetSwapInterval(1) == 0) return {};
            return std::unexpected(std::string(SDL_GetError()));
        case VsyncMode::On:
            if (SDL_GL_SetSwapInterval(1) == 0) return {};
            return std::unexpected(std::string(SDL_GetError()));
        case VsyncMode::Off:
            break;
    }
    if (SDL_GL_SetSwapInterval(0) == 0) return {};
    return std::unexpected(std::string(SDL_GetError()));
}

std::pair<std::uint32_t, std::uint32_t> GlGraphicsServer::drawable_size() const {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width, &height);
    return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

void GlGraphicsServer::flush() {
    glFlush();
}

void GlGraphicsServer::finish() {
    glFinish();
}

void GlGraphicsServer::invalidate_resource_bindings_cache() {
    state_.borrow_mut()->statistics = {};
}

PipelineStatistics GlGraphicsServer::pipeline_statistics() const {
    return state_.borrow()->statistics;
}

// SDL's surfaces follow their window; nothing to send.
void GlGraphicsServer::set_frame_size(std::uint32_t, std::uint32_t) {}

ServerCapabilities GlGraphicsServer::capabilities() const {
    GLint block_size = 0;
    GLint alignment = 0;
    GLfloat lod_bias = 0.0f;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &block_size);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (!is_gles_) {
        glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &lod_bias);
    } else {
        glGetFloatv(0x84FD, &lod_bias);  // GL_MAX_TEXTURE_LOD_BIAS
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    return ServerCapabilities{static_cast<std::size_t>(std::max(block_size, 0)),
                              static_cast<std::size_t>(std::max(alignment, 0)), lod_bias};
}

void GlGraphicsServer::set_polygon_fill_mode(PolygonFace face, PolygonFillMode mode) {
    // A core profile takes only GL_FRONT_AND_BACK: one face's mode is both
    // faces' there.
    if (!is_gles_) face = PolygonFace::FrontAndBack;
    auto state = state_.borrow_mut();
    const bool front = face != PolygonFace::Back;
    const bool back = face != PolygonFace::Front;
    if ((!front || state->front_fill_mode == mode) && (!back || state->back_fill_mode == mode)) return;
    if (front) state->front_fill_mode = mode;
    if (back) state->back_fill_mode = mode;
    // OpenGL ES has no polygon modes: the cache keeps the wish, GL fills.
    if (is_gles_) return;
    glPolygonMode(GL_FRONT_AND_BACK, gl_fill_mode(mode));
    check_gl_errors("set_polygon_fill_mode");
}

ServerMemoryUsage GlGraphicsServer::memory_usage() const {
    auto memory = memory_.borrow();
    return ServerMemoryUsage{static_cast<std::size_t>(memory->texture_bytes),
                             static_cast<std::size_t>(memory->buffer_bytes)};
}

void GlGraphicsServer::push_debug_group(std::string_view name) {
    timer_.borrow_mut()->push(name);
    if (debug_output_ && named_objects_) {
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(name.size()), name.data());
    }
    check_gl_errors("push_debug_group");
}

void GlGraphicsServer::pop_debug_group() {
    timer_.borrow_mut()->pop();
    if (debug_output_ && named_objects_) glPopDebugGroup();
    check_gl_errors("pop_debug_group");
}

std::expected<void, FrameworkError> GlGraphicsServer::swap_buffers() {
    timer_.borrow_mut()->end_frame();
    auto state = state_.borrow_mut();
    SDL_GL_SwapWindow(state->surface);
    check_gl_errors("swap_buffers");
    return {};
}

// ---------------------------------------------------------------------------
// Cache setters

void GlGraphicsServer::set_viewport(const Viewport& viewport) {
    auto state = state_.borrow_mut();
    if (state->viewport == viewport) return;
    state->viewport = viewport;
    glViewport(viewport.position.x, viewport.position.y, viewport.size.x, viewport.size.y);
}

void GlGraphicsServer::set_scissor_test(bool enabled) {
    auto state = state_.borrow_mut();
    if (state->scissor_test_enabled == enabled) return;
    state->scissor_test_enabled = enabled;
    if (enabled) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GlGraphicsServer::set_framebuffer(std::uint32_t target, std::uint32_t framebuffer) {
    auto state = state_.borrow_mut();
    if (target == GL_FRAMEBUFFER) {
        if (state->draw_framebuffer == framebuffer && state->read_framebuffer == framebuffer) return;
        state->draw_framebuffer = framebuffer;
        state->read_framebuffer = framebuffer;
    } else if (target == GL_READ_FRAMEBUFFER) {
        if (state->read_framebuffer == framebuffer) return;
        state->read_framebuffer = framebuffer;
    } else {
        if (state->draw_framebuffer == framebuffer) return;
        state->draw_framebuffer = framebuffer;
    }
    ++state->statistics.framebuffer_binding_changes;
    glBindFramebuffer(target, framebuffer);
}

void GlGraphicsServer::set_color_write(const ColorMask& mask) {
    auto state = state_.borrow_mut();
    if (state->color_write == mask) return;
    state->color_write = mask;
    glColorMask(mask.red, mask.green, mask.blue, mask.alpha);
}

void GlGraphicsServer::set_depth_write(bool enabled) {
    auto state = state_.borrow_mut();
    if (state->depth_write == enabled) return;
    state->depth_write = enabled;
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void GlGraphicsServer::set_stencil_mask(std::uint32_t mask) {
    auto state = state_.borrow_mut();
    if (state->stencil_op.write_mask == mask) return;
    state->stencil_op.write_mask = mask;
    glStencilMask(mask);
}

void GlGraphicsServer::set_clear_color(kelvane_core::color::Color color) {
    auto state = state_.borrow_mut();
    if (state->clear_color == color) return;
    state->clear_color = color;
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void GlGraphicsServer::set_clear_depth(float depth) {
    auto state = state_.borrow_mut();
    if (std::abs(state->clear_depth - depth) <= 1.1920929e-7f) return;
    state->clear_depth = depth;
    glClearDepthf(depth);
}

void GlGraphicsServer::set_clear_stencil(std::int32_t stencil) {
    auto state = state_.borrow_mut();
    if (state->clear_stencil == stencil) return;
    state->clear_stencil = stencil;
    glClearStencil(stencil);
}

void GlGraphicsServer::set_program(std::uint32_t program) {
    auto state = state_.borrow_mut();
    if (state->program == program) return;
    state->program = program;
    ++state->statistics.program_binding_changes;
    glUseProgram(program);
}

void GlGraphicsServer::set_vertex_array(std::uint32_t vertex_array) {
    auto state = state_.borrow_mut();
    if (state->vertex_array == vertex_array) return;
    state->vertex_array = vertex_array;
    ++state->statistics.vertex_array_binding_changes;
    glBindVertexArray(vertex_array);
}

void GlGraphicsServer::set_texture(std::uint32_t unit, std::uint32_t target,
                                   std::optional<std::uint32_t> texture) {
    if (unit >= texture_unit_count) {
        common::panic(fmt::format("texture unit {} is outside the {} units", unit, texture_unit_count));
    }
    auto state = state_.borrow_mut();
    auto activate = [&] {
        if (state->active_texture_unit == unit) return;
        state->active_texture_unit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    };
    for (TextureSlot& slot : state->texture_units[unit].slots) {
        if (slot.target == target) {
            if (slot.texture == texture) continue;
            slot.texture = texture;
            activate();
            glBindTexture(target, texture.value_or(0));
            ++state->statistics.texture_binding_changes;
        } else if (slot.texture) {
            slot.texture.reset();
            activate();
            glBindTexture(slot.target, 0);
            ++state->statistics.texture_binding_changes;
        }
    }
}

void GlGraphicsServer::apply_draw_parameters(const DrawParameters& p) {
    auto state = state_.borrow_mut();
    InnerState& s = *state;
    // Blending.
    if (p.blend) {
        const BlendFunc& f = p.blend->func;
        if (s.blend_func != f) {
            s.blend_func = f;
            glBlendFuncSeparate(gl_blend_factor(f.sfactor), gl_blend_factor(f.dfactor),
                                gl_blend_factor(f.alpha_sfactor), gl_blend_factor(f.alpha_dfactor));
        }
        const BlendEquation& e = p.blend->equation;
        if (s.blend_equation != e) {
            s.blend_equation = e;
            glBlendEquationSeparate(gl_blend_mode(e.rgb), gl_blend_mode(e.alpha));
        }
        if (!s.blend_enabled) {
            s.blend_enabled = true;
            ++s.statistics.blend_state_changes;
            glEnable(GL_BLEND);
        }
    } else if (s.blend_enabled) {
        s.blend_enabled = false;
        ++s.statistics.blend_state_changes;
        glDisable(GL_BLEND);
    }
    // Depth test and write.
    if (p.depth_test) {
        if (s.depth_func != *p.depth_test) {
            s.depth_func = *p.depth_test;
            glDepthFunc(gl_compare_func(*p.depth_test));
        }
        if (!s.depth_test_enabled) {
            s.depth_test_enabled = true;
            glEnable(GL_DEPTH_TEST);
        }
    } else if (s.depth_test_enabled) {
        s.depth_test_enabled = false;
        glDisable(GL_DEPTH_TEST);
    }
    if (s.depth_write != p.depth_write) {
        s.depth_write = p.depth_write;
        glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
    }
    if (s.color_write != p.color_write) {
        s.color_write = p.color_write;
        glColorMask(p.color_write.red, p.color_write.green, p.color_write.blue, p.color_write.alpha);
    }
    // Stencil test, then actions and write mask (each sent on its own difference).
    if (p.stencil_test) {
        if (!s.stencil_test_enabled) {
            s.stencil_test_enabled = true;
            glEnable(GL_STENCIL_TEST);
        }
        if (s.stencil_func != *p.stencil_test) {
            s.stencil_func = *p.stencil_test;
            glStencilFunc(gl_compare_func(p.stencil_test->func),
                          static_cast<GLint>(p.stencil_test->ref_value), p.stencil_test->mask);
        }
    } else if (s.stencil_test_enabled) {
        s.stencil_test_enabled = false;
        glDisable(GL_STENCIL_TEST);
    }
    const StencilOp& op = p.stencil_op;
    if (s.stencil_op.fail != op.fail || s.stencil_op.zfail != op.zfail || s.stencil_op.zpass != op.zpass) {
        s.stencil_op.fail = op.fail;
        s.stencil_op.zfail = op.zfail;
        s.stencil_op.zpass = op.zpass;
        glStencilOp(gl_stencil_action(op.fail), gl_stencil_action(op.zfail), gl_stencil_action(op.zpass));
    }
    if (s.stencil_op.write_mask != op.write_mask) {
        s.stencil_op.write_mask = op.write_mask;
        glStencilMask(op.write_mask);
    }
    // Culling.
    if (p.cull_face) {
        if (s.cull_face != *p.cull_face) {
            s.cull_face = *p.cull_face;
            glCullFace(gl_cull_face(*p.cull_face));
        }
        if (!s.culling_enabled) {
            s.culling_enabled = true;
            glEnable(GL_CULL_FACE);
        }
    } else if (s.culling_enabled) {
        s.culling_enabled = false;
        glDisable(GL_CULL_FACE);
    }
    // Scissor: the box itself is sent on every draw.
    if (p.scissor_box) {
        if (!s.scissor_test_enabled) {
            s.scissor_test_enabled = true;
            glEnable(GL_SCISSOR_TEST);
        }
        glScissor(p.scissor_box->x, p.scissor_box->y, p.scissor_box->width, p.scissor_box->height);
    } else if (s.scissor_test_enabled) {
        s.scissor_test_enabled = false;
        glDisable(GL_SCISSOR_TEST);
    }
}

}  // namespace kelvane_graphics_gl
