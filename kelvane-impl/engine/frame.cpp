#include "kelvane-impl/engine/frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/engine/ui_targets.hpp"
#include "kelvane-impl/renderer/crt.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"
#include "kelvane-impl/renderer/ui_renderer.hpp"

namespace kelvane_impl::engine {

namespace {

namespace kg = kelvane_graphics;
using SteadyClock = std::chrono::steady_clock;
using FrameResult = std::expected<void, kg::FrameworkError>;

kg::Viewport viewport_of(glm::uvec2 size) {
    return kg::Viewport{{0, 0},
                        {common::saturating_cast<std::int32_t>(double(size.x)),
                         common::saturating_cast<std::int32_t>(double(size.y))}};
}

FrameResult draw_user_interfaces(Engine& engine, InitializedGraphicsContext& context) {
    renderer::Renderer& r = *context.renderer;
    FrameResult outcome;
    engine.user_interfaces.for_each([&](EngineUserInterface& entry) {
        if (!outcome) return;
        if (entry.render_mode == UiRenderMode::OnChanges && !entry.needs_render) return;
        entry.needs_render = false;
        entry.ui.paint(entry.drawing);
        renderer::UiFrameContext frame{*r.server,
                                       r.back_buffer,
                                       r.frame_size,
                                       r.render_scale,
                                       *r.resources,
                                       r.texture_cache,
                                       r.uniform_buffer_cache,
                                       r.shader_cache,
                                       r.uniform_memory_allocator,
                                       *context.ui_renderer,
                                       context.ui_targets->frame_buffers,
                                       r.statistics.counters.geometry};
        const renderer::UiRenderInfo info{&entry.ui, entry.drawing, engine.resource_manager,
                                          entry.render_target,
                                          kelvane_core::color::Color{255, 255, 255, 255}};
        outcome = renderer::render_ui(frame, info);
    });
    return outcome;
}

// Scenes, user interfaces and screen-space lines into the back buffer, which
// is the screen buffer during an off-screen frame.
FrameResult draw_contents(Engine& engine, InitializedGraphicsContext& context, glm::uvec2 render_size,
                          float frame_dt) {
    renderer::Renderer& r = *context.renderer;
    r.back_buffer->clear(viewport_of(render_size), r.clear_color, 1.0f, 0);
    for (auto [handle, scene] : engine.scenes.pool_mut().pairs()) {
        if (!*scene.enabled) continue;
        auto drawn = r.render_scene(handle, scene, engine.elapsed_time, frame_dt, engine.resource_manager);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
    }
    // A scene may have left a wireframe mode behind.
    r.server->set_polygon_fill_mode(kg::PolygonFace::FrontAndBack, kg::PolygonFillMode::Fill);
    if (auto drawn = draw_user_interfaces(engine, context); !drawn) return drawn;
    // (0, 0) is the window's top-left corner.
    const glm::mat4 projection =
        glm::ortho(0.0f, float(r.frame_size.x), float(r.frame_size.y), 0.0f, -1.0f, 1.0f);
    auto lines = r.screen_debug_renderer.render(*r.server, r.uniform_buffer_cache, viewport_of(render_size),
                                                r.back_buffer, projection, r.resources->shaders);
    if (!lines) return std::unexpected(std::move(lines.error()));
    r.statistics.counters.geometry += *lines;
    return {};
}

FrameResult compose_off_screen(Engine& engine, renderer::Renderer& r) {
    const kg::Viewport window = viewport_of(r.frame_size);
    const kg::GpuFrameBuffer& screen = r.screen_buffer->frame_buffer;
    if (r.crt.is_on()) {
        auto drawn = renderer::crt::render(*r.server, window, r.crt, engine.elapsed_time, screen,
                                           r.back_buffer, *r.resources, r.uniform_buffer_cache);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        r.statistics.counters.geometry += *drawn;
        return {};
    }
    if (screen->color_attachments().empty())
        return std::unexpected(kg::FrameworkError::custom("The screen buffer has no colour attachment."));
    auto copied = renderer::blit_sampled(r.back_buffer, screen->color_attachments()[0].texture, window,
                                         r.resources->shaders.blit, r.resources->quad,
                                         r.resources->linear_clamp_sampler, r.uniform_buffer_cache);
    if (!copied) return std::unexpected(std::move(copied.error()));
    return {};
}

FrameResult draw_window_frame(Engine& engine, InitializedGraphicsContext& context) {
    renderer::Renderer& r = *context.renderer;
    std::erase_if(r.scene_data,
                  [&](const auto& entry) { return !engine.scenes.is_valid_handle(entry.first); });
    r.begin_frame_caches();

    const Instant now = SteadyClock::now();
    const float frame_dt = r.last_frame_time ? seconds_between(*r.last_frame_time, now) : 0.0f;
    r.last_frame_time = now;
    r.statistics.frame_start = now;
    r.statistics.counters.lighting = {};
    r.statistics.counters.geometry = {};

    const glm::uvec2 render_size = r.scaled_frame_size();
    const bool off_screen = render_size != r.frame_size || r.crt.is_on();
    if (off_screen) {
        if (!r.screen_buffer || r.screen_buffer->size != render_size) {
            auto made = renderer::crt::screen_buffer(*r.server, render_size.x, render_size.y);
            if (!made) return std::unexpected(std::move(made.error()));
            r.screen_buffer = renderer::ScreenBuffer{std::move(*made), render_size};
        }
        std::swap(r.back_buffer, r.screen_buffer->frame_buffer);
    }
    FrameResult drawn = draw_contents(engine, context, render_size, frame_dt);
    if (off_screen) std::swap(r.back_buffer, r.screen_buffer->frame_buffer);
    if (!drawn) return drawn;
    if (off_screen)
        if (auto composed = compose_off_screen(engine, r); !composed) return composed;

    FrameCounters& counters = context.frame_counters;
    counters.texture_cache_size = r.texture_cache.alive_count();
    counters.geometry_cache_size = r.geometry_cache.alive_count();
    counters.shader_cache_size = r.shader_cache.alive_count();
    counters.uniform_buffer_count = r.uniform_buffer_cache.pooled_buffer_count();
    return {};
}

FrameResult present(InitializedGraphicsContext& context) {
    renderer::Renderer& r = *context.renderer;
    FrameCounters& counters = context.frame_counters;
    if (r.capture_requested) {
        r.capture_requested = false;
        auto captured = r.read_finished_frame();
        if (!captured) return std::unexpected(std::move(captured.error()));
        r.captured_frame = std::move(*captured);
    }
    const Instant before_present = SteadyClock::now();
    counters.pure_frame_time = seconds_between(r.statistics.frame_start, before_present);
    r.statistics.frame_time = counters.pure_frame_time;
    counters.frame_counter += 1;
    if (seconds_between(r.statistics.last_fps_time, before_present) >= 1.0f) {
        r.statistics.last_fps_time = before_present;
        counters.frames_per_second = std::exchange(counters.frame_counter, 0);
    }
    context.window->pre_present_notify();
    if (auto swapped = r.server->swap_buffers(); !swapped) return swapped;
    counters.full_frame_time = seconds_between(r.statistics.frame_start, SteadyClock::now());
    r.statistics.counters.pipeline = r.server->pipeline_statistics();
    return {};
}

}  // namespace

std::uint32_t stage_sample_micros(Instant start, Instant end) {
    if (end < start) return 0;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(micros),
                                                              std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t stage_average(std::uint32_t entry, std::uint32_t sample) {
    if (entry == 0) return sample;
    return static_cast<std::uint32_t>(std::uint64_t{entry} * 9 / 10 + sample / 10);
}

void update_stage_micros(std::size_t entry, std::uint32_t sample) {
    const std::uint32_t old = STAGE_MICROS[entry].load(std::memory_order_relaxed);
    STAGE_MICROS[entry].store(stage_average(old, sample), std::memory_order_relaxed);
}

std::expected<void, kg::FrameworkError> render_engine_frame(Engine& engine) {
    engine.user_interfaces.for_each(
        [&](EngineUserInterface& entry) { entry.elapsed_time = engine.elapsed_time; });
    InitializedGraphicsContext* context = engine.graphics_context.initialized();
    if (context == nullptr) return {};
    const glm::uvec2 size = context->renderer->frame_size;
    if (size.x != 0 && size.y != 0)
        if (auto drawn = draw_window_frame(engine, *context); !drawn) return drawn;
    return present(*context);
}

void render_frame(Engine& engine, LoopController loop_controller, float& lag, float dt) {
    const Instant before_start = engine.clock.now();
    if (engine.plugins_enabled) {
        for (PluginContainer& container : engine.plugins) {
            Plugin* plugin = container.try_get();
            if (plugin == nullptr) continue;
            PluginContext context = engine.plugin_context(loop_controller, lag, dt);
            GameResult result = plugin->before_rendering(context);
            if (!result)
                engine.game_errors.push_back(
                    GameErrorContainer{std::move(result.error()), error_origin::Plugin{"before_rendering"}});
        }
    }
    update_stage_micros(1, stage_sample_micros(before_start, engine.clock.now()));

    const Instant render_start = engine.clock.now();
    if (auto rendered = render_engine_frame(engine); !rendered)
        common::panic(fmt::format("Unable to render frame!: {}", rendered.error().debug()));
    update_stage_micros(2, stage_sample_micros(render_start, engine.clock.now()));
}

}  // namespace kelvane_impl::engine
