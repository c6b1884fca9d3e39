#pragma once
// The graphics settings as the renderer, the window and the frame limiter
// take them: the quality record of the first graphics set-up, the record a
// changed setting asks for, and the frame cap in force.
//
//   renderer.set_quality_settings(app::startup_quality(settings));
//   renderer.set_quality_settings(app::with_settings(renderer.quality_settings, settings));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/app/start/config.hpp"
#include "client/settings/game_settings.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/renderer/quality.hpp"

namespace kelvane_graphics_gl {
class GlGraphicsServer;
}
namespace kelvane_impl::engine {
struct PluginContext;
}

namespace client::app {

// The OpenGL server of the graphics context; none before the context exists
// or under another server.
kelvane_graphics_gl::GlGraphicsServer* gl_server(kelvane_impl::engine::PluginContext& context);

// The renderer's record at the first set-up: larger shadow maps than the
// renderer's own start, shadows out to 20 m, and the settings' switches.
kelvane_impl::renderer::QualitySettings startup_quality(const client::settings::GameSettings& settings);

// `current` with the shadows and anti-aliasing switches of the settings.
kelvane_impl::renderer::QualitySettings with_settings(kelvane_impl::renderer::QualitySettings current,
                                                      const client::settings::GameSettings& settings);

// The `fxaa` setting a record's switches stand for: "fxaa_high", "fxaa" or "off".
std::string_view fxaa_text(const kelvane_impl::renderer::QualitySettings& quality);

// The cap kept in force (0: none): `fps_cap`, at most 60 for a background window.
std::uint32_t cap_in_force(std::uint32_t fps_cap, bool background_window);
// What the engine's limiter is given for a cap in force.
std::uint32_t limiter_value(std::uint32_t cap);

// A rectangle of the desktop in pixels: its corner and its size.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a window of `size` at `window`'s corner goes after a new size: none
// (it stays) while it lies wholly on its display; else centred on it, so a
// window made for a larger screen and shrunk by a lower tier never hangs
// off its edges. A display of no size keeps the window where it is.
std::optional<std::pair<int, int>> kept_on_display(ScreenRect window, ScreenRect display);

// What the window and the waiting mode were last brought to, so that a
// change the window system or the driver refuses can be put back.
struct GraphicsInForce {
    client::settings::Resolution resolution;
    bool borderless = false;
    std::string vsync = "off";
};

// Shadows and anti-aliasing of the settings into the renderer's record; a
// record the renderer refuses puts the settings back to the one in force.
void apply_quality(client::settings::GameSettings& settings, kelvane_impl::engine::GraphicsContext& graphics);
// The window's size or borderless fullscreen of the settings; never for a
// background window or a size given on the command line. A change the
// window refuses puts the settings back to what is `in_force`.
void apply_window(const ClientConfig& config, client::settings::GameSettings& settings,
                  GraphicsInForce& in_force, kelvane_impl::engine::PluginContext& context);
// The settings' waiting mode for the screen; one the driver refuses puts
// the setting back to what is `in_force`.
void apply_vsync(client::settings::GameSettings& settings, GraphicsInForce& in_force,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
