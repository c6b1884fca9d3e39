#pragma once
// The meter rows' three operations. Unlike the named lines they skip the
// widget update cache: every call sends its messages again (the caller
// places at most eight rows a frame). Messages still count in the HUD's
// total.

#include <optional>
#include <string_view>

#include <glm/vec2.hpp>

#include "client/hud/hud.hpp"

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
// Writes a row line: the text and its copies, hidden when empty.
void set_text(Hud& hud, UserInterface& ui, const HudText& line, std::string_view text);
// Moves a row line, its copies on the outline circle of radius
// outline × a, all at the opacity.
void put(Hud& hud, UserInterface& ui, const HudText& line, glm::vec2 point, float a, float opacity);

}  // namespace client::hud::meters
