#pragma once
// The update step's display upkeep: the retro-TV look and the render scale
// pushed to the renderer, the mouse pointer hidden while racing, and the
// one-time manual-shifting hint timed. The rules are pure so tests can hold
// each case; `display_upkeep` applies them to the records.

#include <cstdint>
#include <optional>

#include "client/app/start/config.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/window_input.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/saving.hpp"
#include "game/race/phase.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/renderer/crt.hpp"

namespace client::settings {
struct GameSettings;
}

namespace client::app {

// The eleven retro-TV settings as the renderer's look, in their order.
kelvane_impl::renderer::CrtSettings crt_of(const client::settings::GameSettings& settings);

// The share of the window the scene is drawn at: a borderless window takes
// the chosen resolution's height over its own, unless the command line
// fixed the size or the window runs in the background; within 0.25..1, and 1
// for a minimised window or anything not finite.
float render_scale(bool borderless, bool resolution_given, bool background_window,
                   std::uint32_t wanted_height, std::uint32_t inner_height);

// Whether the pointer shows: always, except while playing with the pointer
// still for 2 s and no finish menu to click on, when only a chat line being
// typed keeps it.
struct PointerFacts {
    bool playing = false;
    double idle_s = 0.0;  // since the pointer last moved; NaN counts as idle
    bool finish_menu_open = false;
    bool typing_chat = false;
};
bool pointer_wanted(const PointerFacts& facts);

// One step of the shift hint. It applies only to the player's own run on a
// track (no replay, label, room notice or backdrop); shown, it goes once the
// gear leaves first; not yet seen, it comes after more than 1 s at the
// engine's limit in first gear while racing.
struct ShiftHintFacts {
    bool applies = false;
    std::int32_t gear = 0;
    bool at_limit = false;
    game::race::Phase phase = game::race::Phase::Countdown;
};
struct ShiftHint {
    bool shown = false;
    float timer = 0.0f;  // s at the limit in first gear
    bool seen = false;   // stored with the settings: the hint comes once per settings file
};
// Answers whether the hint was just shown for the first time (the settings
// then need saving).
bool step_shift_hint(ShiftHint& hint, const ShiftHintFacts& facts, float dt);

// What the display upkeep reads of the game beside the records it keeps.
struct DisplayFacts {
    bool playing = false;
    // The session as the finish menu's pointer and the shift hint read it.
    client::session::SessionView session;
    bool finish_menu = false;   // a finish menu is made for the finished run
    bool watch_replay = false;  // a replay is being watched
    double now = 0.0;           // s, the client's running time
    float dt = 0.0f;            // s, the update step
};
// The update step's display upkeep over the window, the renderer's look,
// the pointer and the shift hint; a first shift hint marks the settings for
// their next write.
void display_upkeep(kelvane_impl::engine::GraphicsContext& graphics, client::settings::GameSettings& settings,
                    const ClientConfig& config, client::input::WindowInput& window,
                    client::hud::HudRecords& hud_records, client::settings::SettingsSaving& saving,
                    const DisplayFacts& facts);

}  // namespace client::app
