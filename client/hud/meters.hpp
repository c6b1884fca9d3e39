#pragma once
// The meter rows' three operations. Unlike the named lines they skip the
// widget update cache: every call sends its messages again (the caller
// places at most eight rows a frame). Messages still count in the HUD's
// total.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "client/hud/hud.hpp"
#include "game/sim/effects/effects.hpp"

namespace client::hud::meters {

// Where a row's bars lie: their top, height and opacity.
struct BarRow {
    float y = 0.0f;
    float height = 0.0f;
    float opacity = 1.0f;
};

// Shows and sizes one bar with round ends; a bar 0.5 wide or less is only
// hidden.
void place(Hud& hud, UserInterface& ui, WidgetHandle bar, float x, float width, std::optional<Color> colour,
           const BarRow& row);
// Writes a row line: the text and its copies, hidden when empty. Own text
// only, as every line of the HUD takes (common/own_text.hpp).
void set_text(Hud& hud, UserInterface& ui, const HudText& line, const common::OwnText& text);
// Moves a row line, its copies on the outline circle of radius
// outline × a, all at the opacity.
void put(Hud& hud, UserInterface& ui, const HudText& line, glm::vec2 point, float a, float opacity);

// One meter row per running effect, in the order `Effects::active` lists
// them: its seconds left and in all (200 ticks a second), or, for an effect
// with no timer, one out or one without an end, none (`until_reset`).
std::vector<EffectMeter> effect_meters(const game::sim::Effects& effects);

// The "effects_detail" line: what the one active effect does now, or for
// several a line each, "NAME: what it does".
common::OwnText effects_detail(const game::sim::Effects& effects, std::span<const game::sim::EffectKind> active);

// Places the held meter rows for their fade at the time of the last
// `Hud::set_effect_meters`, and hides the rows no meter holds. The rows
// stand `lower` pixels under their own rows: under the detail line where
// it is broken into more rows than one an effect.
void place_effect_meters(Hud& hud, UserInterface& ui, glm::vec2 screen, float lower = 0.0f);

}  // namespace client::hud::meters
