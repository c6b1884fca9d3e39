#pragma once
// What this computer can draw: the machine as the graphics context and the
// system describe it, the kind of its graphics processor by name, and the
// graphics tier picked from both. A tier is picked once per graphics
// processor; the menu's frame times may step it down once per pick.
//
//   const Hardware machine = probe(context);   // the window's context is up
//   log_machine(machine);                      // "this computer: ..."
//   if (pick_tier(settings, machine, check)) re-apply the graphics settings;

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/session/frame/frame_driver.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/graphics_tier.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"

namespace client::app::auto_graphics {

using client::settings::Tier;

// The machine's description, built once per graphics-context set-up.
struct Hardware {
    std::string renderer;                             // GL_RENDERER; empty without the OpenGL server
    std::string vendor;                               // GL_VENDOR; likewise
    std::optional<std::uint32_t> graphics_memory_mb;  // only where the driver reports dedicated memory
    std::optional<std::uint32_t> threads;             // hardware threads this process may run on
    std::optional<std::uint32_t> largest_texture;     // texels per side
    std::optional<std::pair<std::uint32_t, std::uint32_t>> screen;  // the window's monitor, px
};

// Graphics-processor kinds, numbered as they are stored.
enum class GpuKind : std::uint8_t {
    software = 0,
    weak_integrated = 1,
    integrated = 2,
    entry_discrete = 3,
    discrete = 4,
    unknown = 5,
};

// The kind of a renderer string: the first row of the name table whose
// pattern occurs in the lower-cased name without trademark marks and double
// spaces decides; no row, unknown.
GpuKind gpu_kind(std::string_view renderer);
// "software renderer", "weak integrated", ..., "unknown".
std::string_view kind_name(GpuKind kind);

// Dedicated video memory in KiB as the driver reports it, as whole MB.
std::uint32_t memory_mb_of_kib(std::int64_t kib);

// The tier the machine can carry: its processor kind's, lowered for few
// threads, little graphics memory or a small texture limit.
Tier tier_for(const Hardware& machine);

// "graphics 'llvmpipe ...' (Mesa, software renderer), 16 processor threads, ...".
std::string describe(const Hardware& machine);

// Reads the machine from the initialised graphics context and the system.
Hardware probe(const kelvane_impl::engine::InitializedGraphicsContext& context);

// The tier choice: skipped while the saved tier names a tier and was picked
// for this renderer; otherwise it records the new tier (its preset too while
// the game picks the picture settings, then arming `check` afresh), logs it
// and saves the settings. True when the preset changed a setting.
bool pick_tier(client::settings::GameSettings& settings, const Hardware& machine,
               client::session::frame::GraphicsCheck& check);

// What a slow menu asks of the settings: a median left by the graphics
// check while the game picks the picture settings on "high" or "medium"
// steps the tier down by one and logs why; the settings are saved whenever
// a median arrived while they are automatic on one of those two. The check's
// verdict is taken either way. True when the preset changed a setting.
bool step_down(client::settings::GameSettings& settings, client::session::frame::GraphicsCheck& check);

}  // namespace client::app::auto_graphics
