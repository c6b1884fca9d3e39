#pragma once
// The HUD's side of the client object: building it when the graphics
// context exists, and once per update step filling and placing every line
// for the app state: the loading text, the main menu's page, and while
// playing the timer, speed, gear and tachometer, the surface line,
// checkpoints, splits and the countdown banner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client/hud/hud.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace velarkin_client {

class Game;

}  // namespace velarkin_client

namespace client::hud {

using velarkin_client::Game;

using Hud = client::hud::Hud;

// Builds the HUD in a new user interface the size of the window. A HUD
// already built in an interface that is still there is kept as it is, with
// its fonts: only the screen size is taken.
void build_hud(Game& game, kelvane_impl::engine::PluginContext& context);

// Fills and places the lines for this step; nothing before the HUD is built.
void update_hud(Game& game, kelvane_impl::engine::PluginContext& context);
// The same step on a given user interface (the one the HUD was built in).
void update_hud(Game& game, kelvane_ui::UserInterface& ui);

// Where the logo goes: across the middle while loading, over the card in
// the menu, or nowhere.
enum class LogoMode : std::uint8_t { None, Menu, Loading };

// The main menu's page: its look on the card (as wide as its longest line,
// held inside the window, the text drawn smaller when the page would not fit
// a window of `screen` pixels), the curtain behind it when no track is
// shown, and the status line. Only the menu's lines stay shown.
void show_menu_page(Hud& h, kelvane_ui::UserInterface& ui, const client::hud::MenuLook& look,
                    glm::vec2 screen, bool curtain, const std::string& status);

// What of this step's race moves other lines: an award on show, the
// effects active and the meter rows held.
struct TyreReading {
    float slip = 0.0f;  // the tyre's grip use, 1 at its limit
    bool on_ground = false;
    float steer = 0.0f;  // rad
};
struct RaceFigures {
    std::optional<std::array<TyreReading, 4>> tyres;  // of the car on show, in wheel order
    bool award_shown = false;
    std::size_t effects = 0;
    std::size_t meter_rows = 0;
    bool circuit = false;  // the circuit of the day is on show
};

// Places every shown line, the logo, the tachometer and the cards for a
// window of `screen` pixels.
void place_lines(Hud& h, kelvane_ui::UserInterface& ui, glm::vec2 screen, LogoMode logo,
                 const RaceFigures& race = {});

}  // namespace client::hud
