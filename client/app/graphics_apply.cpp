// The graphics settings applied to the running game: the renderer's quality
// record, the window, the waiting mode and the frame cap. A change the
// driver or the window system refuses is put back with a warning; the game
// goes on with what was in force.
#include "client/app/graphics_apply.hpp"

#include <algorithm>
#include <limits>

#include <SDL.h>

#include "client/app/frame_records.hpp"
#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/session_flow.hpp"
#include "client/session/session_flow.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

namespace graphics_apply_detail {

constexpr std::string_view APPLY_LOG = "velarkin_client::graphics";

kelvane_graphics_gl::VsyncMode vsync_mode(std::string_view text) {
    if (text == "on") return kelvane_graphics_gl::VsyncMode::On;
    if (text == "adaptive") return kelvane_graphics_gl::VsyncMode::Adaptive;
    return kelvane_graphics_gl::VsyncMode::Off;
}

// What a refused change of the waiting mode logs, before the driver's reason.
std::string_view refused_at_runtime(kelvane_graphics_gl::VsyncMode mode) {
    switch (mode) {
        case kelvane_graphics_gl::VsyncMode::Adaptive:
            return "set_swap_interval fallback Wait(1) failed at runtime after Adaptive was rejected — "
                   "driver "
                   "refuses both adaptive and standard vsync.";
        case kelvane_graphics_gl::VsyncMode::On:
            return "set_swap_interval(Wait(1)) failed at runtime — driver rejected vsync-on request, frames "
                   "will tear. Check driver config (on Linux+NVIDIA: enable ForceCompositionPipeline in "
                   "nvidia-settings, or set __GL_SYNC_TO_VBLANK=1).";
        case kelvane_graphics_gl::VsyncMode::Off:
            break;
    }
    return "set_swap_interval(DontWait) failed at runtime — driver rejected vsync-off request";
}

}  // namespace graphics_apply_detail

}  // namespace client::app

namespace client::app {

kelvane_graphics_gl::GlGraphicsServer* gl_server(kelvane_impl::engine::PluginContext& context) {
    kelvane_impl::engine::InitializedGraphicsContext* graphics = context.graphics_context.initialized();
    if (graphics == nullptr || !graphics->renderer) return nullptr;
    return dynamic_cast<kelvane_graphics_gl::GlGraphicsServer*>(graphics->renderer->server.get());
}

kelvane_impl::renderer::QualitySettings startup_quality(const client::settings::GameSettings& settings) {
    kelvane_impl::renderer::QualitySettings quality;
    quality.point_shadow_map_size = 2048;
    quality.spot_shadow_map_size = 2048;
    quality.csm_shadow_map_size = 4096;
    quality.csm_shadow_map_precision = kelvane_impl::renderer::ShadowMapPrecision::Full;
    quality.point_shadow_map_precision = kelvane_impl::renderer::ShadowMapPrecision::Full;
    quality.spot_shadow_map_precision = kelvane_impl::renderer::ShadowMapPrecision::Full;
    quality.point_shadows_distance = 20.0f;
    quality.point_shadows_fade_range = 1.0f;
    quality.spot_shadows_distance = 20.0f;
    quality.spot_shadows_fade_range = 1.0f;
    quality.ssao_radius = 0.5f;
    return with_settings(quality, settings);
}

kelvane_impl::renderer::QualitySettings with_settings(kelvane_impl::renderer::QualitySettings current,
                                                      const client::settings::GameSettings& settings) {
    current.csm_enabled = settings.shadows;
    current.use_fxaa = settings.fxaa == "fxaa" || settings.fxaa == "fxaa_high";
    current.fxaa_high = settings.fxaa == "fxaa_high";
    return current;
}

std::string_view fxaa_text(const kelvane_impl::renderer::QualitySettings& quality) {
    if (!quality.use_fxaa) return "off";
    return quality.fxaa_high ? "fxaa_high" : "fxaa";
}

std::uint32_t cap_in_force(std::uint32_t fps_cap, bool background_window) {
    return background_window && fps_cap != 0 ? std::min(fps_cap, 60u) : fps_cap;
}

std::uint32_t limiter_value(std::uint32_t cap) {
    return std::min(cap, 10000u);
}

}  // namespace client::app

namespace client::app {

void apply_pref(const PrefApplying& r, client::settings::Pref pref, Now now,
                kelvane_impl::engine::PluginContext& context) {
    using client::settings::PrefTag;
    FrameRecords& frame_records = r.get<FrameRecords>();
    client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    const ClientConfig& config = r.get<ClientConfig>();
    SessionSlot& session = r.get<SessionSlot>();
    const SceneSlot& scene = r.get<SceneSlot>();
    session::camera::CameraRecords& cameras = r.get<session::camera::CameraRecords>();
    frame_records.preload_pending = true;
    switch (pref.tag) {
        case PrefTag::Graphics:
            apply_pref(r, PrefTag::PrettyMode, now, context);
            apply_pref(r, PrefTag::Shadows, now, context);
            apply_pref(r, PrefTag::Resolution, now, context);
            frame_records.apply_frame_cap(settings.fps_cap, config.background_window);
            return;
        case PrefTag::PrettyMode: {
            const bool pretty = client::app::pretty_mode_in_force(r.get<ScenarioSlot>(), config, settings);
            r.get<TextureRecords>().ensure(pretty);
            if (!session || !session->backdrop.on || !session->drawing.map_nodes) return;
            if (pretty == session->identity.pretty_mode) return;
            // The backdrop was built in the other mode: the menu builds the
            // next one afresh.
            if (!scene || !context.scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
            r.get<Asked>().ask(asks::Leave{});
            r.get<Asked>().ask(asks::MenuNotice{});
            return;
        }
        case PrefTag::Shadows:
        case PrefTag::AntiAliasing:
            client::app::apply_quality(settings, context.graphics_context);
            return;
        case PrefTag::ShowGhost:
            // Turned on, the ghost comes back with the next run.
            if (settings.show_ghost || !session || session->ghosts.always) return;
            session->ghosts.run.reset();
            session::drop_ghost_car(session, game_scene(scene, context.scenes));
            return;
        case PrefTag::RaceAgainst:
            session::apply_race_against(
                session, r.get<session::SessionRecords>(), game_scene(scene, context.scenes),
                r.get<client::account::AccountRecords>().account, flow_options(config),
                {r.get<client::settings::tune_panel::TuningRecords>().car_params, settings.show_ghost},
                settings.race_against, now.s);
            return;
        case PrefTag::Camera:
            if (auto mode = session::camera_mode_named(config.camera.value_or(settings.camera)))
                cameras.camera_mode = *mode;
            return;
        case PrefTag::IdleCamera:
            if (session && session->drawing.aerial_view)
                session->drawing.aerial_view->idle_view_allowed =
                    config.idle_camera.value_or(settings.idle_camera) &&
                    cameras.camera_mode != session::CameraMode::Orbit && !session->backdrop.on;
            return;
        case PrefTag::Resolution:
        case PrefTag::Borderless:
            client::app::apply_window(config, settings, frame_records.graphics_in_force, context);
            return;
        case PrefTag::Vsync:
            client::app::apply_vsync(settings, frame_records.graphics_in_force, context);
            return;
        case PrefTag::FpsCap:
            frame_records.apply_frame_cap(settings.fps_cap, config.background_window);
            return;
        default:
            return;
    }
}

void Game::apply_pref(client::settings::Pref pref, PluginContext& context) {
    client::app::apply_pref(game_records(*this), pref, Now{now}, context);
    carry_out(context);
}

void apply_quality(client::settings::GameSettings& settings,
                   kelvane_impl::engine::GraphicsContext& graphics) {
    kelvane_impl::renderer::Renderer* renderer = graphics.renderer();
    if (renderer == nullptr) return;
    const kelvane_impl::renderer::QualitySettings before = renderer->quality_settings;
    const kelvane_impl::renderer::QualitySettings wanted = client::app::with_settings(before, settings);
    if (auto set = renderer->set_quality_settings(wanted); !set) {
        common::log::warn(graphics_apply_detail::APPLY_LOG,
                          "cannot set the renderer's quality settings: {}; the shadows and anti-aliasing "
                          "in force stay",
                          set.error().debug());
        settings.shadows = before.csm_enabled;
        settings.fxaa = std::string(client::app::fxaa_text(before));
        // The record in force again; its shadow maps were made before.
        (void)renderer->set_quality_settings(before);
    }
}

void apply_window(const ClientConfig& config, client::settings::GameSettings& settings,
                  GraphicsInForce& in_force, kelvane_impl::engine::PluginContext& context) {
    if (config.background_window || config.resolution) return;
    kelvane_graphics_gl::GlGraphicsServer* gl = client::app::gl_server(context);
    if (gl == nullptr) return;
    auto* window = static_cast<SDL_Window*>(gl->sdl_window());
    if (window == nullptr) return;
    const auto refused = [&](std::string_view what) {
        common::log::warn(graphics_apply_detail::APPLY_LOG, "the window refused {}: {}; it stays as it was",
                          what, SDL_GetError());
        settings.resolution = in_force.resolution;
        settings.borderless = in_force.borderless;
    };
    if (settings.borderless) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return refused("borderless fullscreen");
        in_force.borderless = true;
        return;
    }
    if (SDL_SetWindowFullscreen(window, 0) != 0) return refused("to leave fullscreen");
    SDL_RestoreWindow(window);
    const client::settings::Resolution size = settings.resolution;
    const int most = std::numeric_limits<int>::max();
    int width = static_cast<int>(std::min<std::uint32_t>(size.width, most));
    int height = static_cast<int>(std::min<std::uint32_t>(size.height, most));
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds{};
    const bool bounded =
        display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
    // A size larger than the screen is kept within it, so the whole frame shows.
    if (bounded) {
        width = std::min(width, bounds.w);
        height = std::min(height, bounds.h);
    }
    SDL_SetWindowSize(window, width, height);
    if (bounded) {
        client::app::ScreenRect placed;
        SDL_GetWindowPosition(window, &placed.x, &placed.y);
        SDL_GetWindowSize(window, &placed.width, &placed.height);
        if (const auto corner =
                client::app::kept_on_display(placed, {bounds.x, bounds.y, bounds.w, bounds.h}))
            SDL_SetWindowPosition(window, corner->first, corner->second);
    }
    in_force.borderless = false;
    in_force.resolution = size;
}

void apply_vsync(client::settings::GameSettings& settings, GraphicsInForce& in_force,
                 kelvane_impl::engine::PluginContext& context) {
    if (!context.graphics_context.is_initialized()) return;
    kelvane_graphics_gl::GlGraphicsServer* gl = client::app::gl_server(context);
    if (gl == nullptr) {
        common::log::warn(graphics_apply_detail::APPLY_LOG,
                          "this graphics server cannot change waiting for the screen while the game runs");
        return;
    }
    const kelvane_graphics_gl::VsyncMode mode = graphics_apply_detail::vsync_mode(settings.vsync);
    if (auto set = gl->set_swap_interval(mode); !set) {
        // Headless X servers refuse every interval: the game goes on
        // drawing as it did.
        common::log::warn(graphics_apply_detail::APPLY_LOG, "{}: {}; vsync stays {}",
                          graphics_apply_detail::refused_at_runtime(mode), set.error(), in_force.vsync);
        settings.vsync = in_force.vsync;
        return;
    }
    in_force.vsync = settings.vsync;
}

void FrameRecords::apply_frame_cap(std::uint32_t fps_cap, bool background_window) {
    frame_cap_wanted = cap_in_force(fps_cap, background_window);
    if (frame_cap) frame_cap->store(limiter_value(frame_cap_wanted));
}

}  // namespace client::app

namespace client::app {

std::optional<std::pair<int, int>> kept_on_display(ScreenRect window, ScreenRect display) {
    if (display.width <= 0 || display.height <= 0) return std::nullopt;
    const auto inside = [](long long from, long long length, long long start, long long span) {
        return from >= start && from + length <= start + span;
    };
    if (inside(window.x, window.width, display.x, display.width) &&
        inside(window.y, window.height, display.y, display.height))
        return std::nullopt;
    // A window larger than the display gets its top left corner on it.
    const auto centred = [](long long start, long long span, long long length) {
        return static_cast<int>(length >= span ? start : start + (span - length) / 2);
    };
    return std::pair{centred(display.x, display.width, window.width),
                     centred(display.y, display.height, window.height)};
}

}  // namespace client::app
