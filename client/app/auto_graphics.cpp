#include "client/app/auto_graphics.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>

#include "common/cpus.hpp"
#include "common/log.hpp"
#include "common/words.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app::auto_graphics {

namespace auto_graphics_detail {

constexpr std::string_view AUTO_LOG = "velarkin_client::auto_graphics";

constexpr std::uint32_t GL_VENDOR_NAME = 0x1F00;
constexpr std::uint32_t GL_RENDERER_NAME = 0x1F01;
constexpr std::uint32_t GL_LARGEST_TEXTURE = 0x0D33;
constexpr std::uint32_t GL_DEDICATED_MEMORY_KIB = 0x9047;

struct KindRow {
    std::string_view pattern;
    GpuKind kind;
};

using enum GpuKind;

// Order decides, not how specific a pattern is: "vega" is found before
// "raven", "geforce gt " before "geforce".
constexpr std::array<KindRow, 62> KIND_ROWS{{
    {"llvmpipe", software},
    {"softpipe", software},
    {"lavapipe", software},
    {"swiftshader", software},
    {"microsoft basic render", software},
    {"gdi generic", software},
    {"apple software renderer", software},
    {"mali", weak_integrated},
    {"adreno", weak_integrated},
    {"powervr", weak_integrated},
    {"videocore", weak_integrated},
    {"v3d", weak_integrated},
    {"tegra", weak_integrated},
    {"intel arc a", discrete},
    {"intel arc b", discrete},
    {"intel arc", integrated},
    {"iris xe", integrated},
    {"xe graphics", integrated},
    {"iris plus", integrated},
    {"iris", weak_integrated},
    {"uhd graphics", weak_integrated},
    {"hd graphics", weak_integrated},
    {"intel gma", weak_integrated},
    {"geforce mx", entry_discrete},
    {"geforce gt ", entry_discrete},
    {"geforce 9", entry_discrete},
    {"geforce 8", entry_discrete},
    {"geforce", discrete},
    {"rtx", discrete},
    {"quadro", discrete},
    {"nvidia", discrete},
    {"rx vega", discrete},
    {"radeon rx", discrete},
    {"radeon pro", discrete},
    {"radeon hd", entry_discrete},
    {"firepro", entry_discrete},
    {"vega 3", weak_integrated},
    {"vega 6", weak_integrated},
    {"vega", integrated},
    {"r7 graphics", weak_integrated},
    {"radeon r2", weak_integrated},
    {"radeon r3", weak_integrated},
    {"radeon r4", weak_integrated},
    {"radeon r5", weak_integrated},
    {"stoney", weak_integrated},
    {"carrizo", weak_integrated},
    {"kaveri", weak_integrated},
    {"mullins", weak_integrated},
    {"raven", weak_integrated},
    {"picasso", weak_integrated},
    {"renoir", integrated},
    {"cezanne", integrated},
    {"lucienne", integrated},
    {"barcelo", integrated},
    {"rembrandt", integrated},
    {"phoenix", integrated},
    {"radeon 6", integrated},
    {"radeon 7", integrated},
    {"radeon 8", integrated},
    {"radeon graphics", integrated},
    {"radeon", discrete},
    {"apple gpu", integrated},
}};

void remove_all(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

std::string normalised(std::string_view name) {
    // ASCII letters only: the marks removed below are the only other
    // characters that matter, and their bytes are left alone.
    std::string text = common::ascii_lower(name);
    remove_all(text, "(r)");
    remove_all(text, "(tm)");
    remove_all(text, "\u00ae");
    remove_all(text, "\u2122");
    while (text.find("  ") != std::string::npos) {
        std::string joined;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
                joined += ' ';
                ++i;
            } else {
                joined += text[i];
            }
        }
        text = std::move(joined);
    }
    return text;
}

Tier kind_tier(GpuKind kind, bool three_or_four_threads) {
    switch (kind) {
        case software:
        case weak_integrated:
            return Tier::low;
        case integrated:
        case entry_discrete:
        case unknown:
            return Tier::medium;
        case discrete:
            return three_or_four_threads ? Tier::medium : Tier::high;
    }
    return Tier::medium;
}

std::uint32_t not_negative(std::int64_t value) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFFF));
}

}  // namespace auto_graphics_detail

GpuKind gpu_kind(std::string_view renderer) {
    const std::string text = auto_graphics_detail::normalised(renderer);
    if (const std::size_t apple = text.find("apple m"); apple != std::string::npos) {
        const std::string_view rest = std::string_view(text).substr(apple);
        const bool big = rest.find("pro") != std::string_view::npos ||
                         rest.find("max") != std::string_view::npos ||
                         rest.find("ultra") != std::string_view::npos;
        return big ? GpuKind::discrete : GpuKind::integrated;
    }
    for (const auto& row : auto_graphics_detail::KIND_ROWS)
        if (text.find(row.pattern) != std::string::npos) return row.kind;
    return GpuKind::unknown;
}

std::string_view kind_name(GpuKind kind) {
    switch (kind) {
        case GpuKind::software:
            return "software renderer";
        case GpuKind::weak_integrated:
            return "weak integrated";
        case GpuKind::integrated:
            return "integrated";
        case GpuKind::entry_discrete:
            return "entry level discrete";
        case GpuKind::discrete:
            return "discrete";
        case GpuKind::unknown:
            return "unknown";
    }
    return "unknown";
}

std::uint32_t memory_mb_of_kib(std::int64_t kib) {
    return auto_graphics_detail::not_negative(kib) >> 10;
}

Tier tier_for(const Hardware& machine) {
    const GpuKind kind = gpu_kind(machine.renderer);
    Tier tier = auto_graphics_detail::kind_tier(kind, false);
    if (machine.threads) {
        if (*machine.threads <= 2) {
            tier = Tier::low;
        } else if (*machine.threads <= 4) {
            tier = auto_graphics_detail::kind_tier(kind, true);
        }
    }
    if (machine.graphics_memory_mb) {
        if (*machine.graphics_memory_mb < 1024) {
            tier = Tier::low;
        } else if (*machine.graphics_memory_mb < 2048 && tier == Tier::high) {
            tier = Tier::medium;
        }
    }
    if (machine.largest_texture && *machine.largest_texture < 8192) tier = Tier::low;
    return tier;
}

std::string describe(const Hardware& machine) {
    std::vector<std::string> parts;
    parts.push_back(fmt::format("graphics '{}' ({}, {})", machine.renderer, machine.vendor,
                                kind_name(gpu_kind(machine.renderer))));
    if (machine.graphics_memory_mb)
        parts.push_back(fmt::format("{} MB graphics memory", *machine.graphics_memory_mb));
    if (machine.threads) parts.push_back(fmt::format("{} processor threads", *machine.threads));
    if (machine.screen)
        parts.push_back(fmt::format("screen {} x {}", machine.screen->first, machine.screen->second));
    if (machine.largest_texture) parts.push_back(fmt::format("largest texture {}", *machine.largest_texture));
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return joined;
}

Hardware probe(const kelvane_impl::engine::InitializedGraphicsContext& context) {
    using namespace auto_graphics_detail;
    Hardware machine;
    machine.threads = common::usable_cpus();
    const auto* gl =
        context.renderer
            ? dynamic_cast<const kelvane_graphics_gl::GlGraphicsServer*>(context.renderer->server.get())
            : nullptr;
    if (gl == nullptr) return machine;
    if (auto* window = static_cast<SDL_Window*>(gl->sdl_window())) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
            machine.screen = std::pair{not_negative(mode.w), not_negative(mode.h)};
    }
    machine.renderer = gl->gl_string(GL_RENDERER_NAME);
    machine.vendor = gl->gl_string(GL_VENDOR_NAME);
    machine.largest_texture = not_negative(gl->gl_integer(GL_LARGEST_TEXTURE));
    if (gl->has_extension("GL_NVX_gpu_memory_info"))
        machine.graphics_memory_mb = memory_mb_of_kib(gl->gl_integer(GL_DEDICATED_MEMORY_KIB));
    return machine;
}

bool pick_tier(client::settings::GameSettings& settings, const Hardware& machine,
               client::session::frame::GraphicsCheck& check) {
    using auto_graphics_detail::AUTO_LOG;
    if (client::settings::machine_tier(settings.graphics_tier) && settings.graphics_gpu == machine.renderer)
        return false;
    const Tier tier = tier_for(machine);
    const bool changed = client::settings::set_machine_tier(settings, tier, machine.renderer);
    if (settings.graphics_auto) {
        common::log::info(AUTO_LOG, "graphics picked for this computer: {}",
                          client::settings::tier_name(tier));
        check = client::session::frame::GraphicsCheck{};
        check.armed = true;
    } else {
        common::log::info(AUTO_LOG,
                          "graphics tier for this computer: {}, but the driver's own picture settings stay",
                          client::settings::tier_name(tier));
    }
    if (auto saved = settings.save(); !saved) common::log::warn(AUTO_LOG, "{}", saved.error().message);
    return changed;
}

bool step_down(client::settings::GameSettings& settings, client::session::frame::GraphicsCheck& check) {
    using auto_graphics_detail::AUTO_LOG;
    if (!std::exchange(check.slow, false)) return false;
    const float median = std::exchange(check.median_menu_ms, 0.0f);
    const std::optional<Tier> tier = client::settings::machine_tier(settings.graphics_tier);
    if (!settings.graphics_auto || !tier || *tier == Tier::low) return false;
    const Tier lower = *tier == Tier::high ? Tier::medium : Tier::low;
    common::log::warn(AUTO_LOG,
                      "the menu drew its median frame in {:.0f} ms, so the graphics step down to {}", median,
                      client::settings::tier_name(lower));
    const std::string gpu = settings.graphics_gpu;
    const bool changed = client::settings::set_machine_tier(settings, lower, gpu);
    if (auto saved = settings.save(); !saved) common::log::warn(AUTO_LOG, "{}", saved.error().message);
    return changed;
}

}  // namespace client::app::auto_graphics
