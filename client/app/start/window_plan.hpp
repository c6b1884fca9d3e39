#pragma once
// The window and the frame pacing start-up asks of the engine, from the
// settings and the command line.

#include <cstdint>

#include "client/app/start/config.hpp"
#include "client/content/config_dir.hpp"
#include "client/settings/game_settings.hpp"
#include "kelvane-graphics-gl/server.hpp"

namespace client::app {

// The player's settings record, as the settings folder keeps it.
using GameSettings = client::settings::GameSettings;

}  // namespace client::app

namespace client::app::start {

struct WindowPlan {
    kelvane_graphics_gl::WindowAttributes attributes;
    kelvane_graphics_gl::VsyncMode vsync = kelvane_graphics_gl::VsyncMode::Off;
    // The frame cap the client keeps (0: none): `fps_cap`, at most 60 for a
    // background window.
    std::uint32_t frame_cap = 0;
    // What the engine's limiter gets: the cap, at most 10000.
    std::uint32_t frame_rate_limit = 0;
};

WindowPlan plan_window(const GameSettings& settings, const ClientConfig& config);

}  // namespace client::app::start
