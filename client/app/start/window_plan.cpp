#include "client/app/start/window_plan.hpp"

#include <algorithm>

#include "client/app/start/window_icon.hpp"

namespace client::app::start {

WindowPlan plan_window(const GameSettings& settings, const ClientConfig& config) {
    WindowPlan plan;
    kelvane_graphics_gl::WindowAttributes& window = plan.attributes;
    window.title = "Velarkin";
    window.icon = window_icon();
    window.application_name = "velarkin";
    window.application_class = "velarkin";
    if (!config.background_window && settings.borderless && !config.resolution) {
        window.borderless_fullscreen = true;
    } else {
        const Resolution size =
            config.resolution.value_or(Resolution{settings.resolution.width, settings.resolution.height});
        window.width = size.first;
        window.height = size.second;
    }
    if (config.background_window) {
        window.visible = false;
        window.active = false;
        window.utility = true;
        window.borderless_fullscreen = false;
    }
    plan.frame_cap = config.background_window && settings.fps_cap != 0 ? std::min(settings.fps_cap, 60u)
                                                                       : settings.fps_cap;
    plan.frame_rate_limit = std::min(plan.frame_cap, 10000u);
    if (settings.vsync == "on") {
        plan.vsync = kelvane_graphics_gl::VsyncMode::On;
    } else if (settings.vsync == "adaptive") {
        plan.vsync = kelvane_graphics_gl::VsyncMode::Adaptive;
    } else {
        plan.vsync = kelvane_graphics_gl::VsyncMode::Off;
    }
    return plan;
}

}  // namespace client::app::start
