#include "client/hud/meters.hpp"

#include <algorithm>
#include <cmath>

namespace client::hud::meters {

void place(Hud& hud, UserInterface& ui, WidgetHandle bar, float x, float width, std::optional<Color> colour,
           const BarRow& row) {
    namespace msg = kelvane_ui::msg;
    const bool shown = width > 0.5f;
    hud.send(ui, bar, msg::Visibility{shown});
    if (!shown) return;
    hud.send(ui, bar, msg::DesiredPosition{{x, row.y}});
    hud.send(ui, bar, msg::Width{width});
    hud.send(ui, bar, msg::Height{row.height});
    hud.send(ui, bar,
             msg::CornerRadius{(std::isnan(row.height) ? width : std::min(width, row.height)) * 0.5f});
    hud.send(ui, bar, msg::Opacity{row.opacity});
    if (colour) hud.send(ui, bar, msg::Background{kelvane_ui::brush::Solid{*colour}});
}

void set_text(Hud& hud, UserInterface& ui, const HudText& line, std::string_view text) {
    namespace msg = kelvane_ui::msg;
    const bool shown = !text.empty();
    hud.send(ui, line.text, msg::Text{std::string(text)});
    hud.send(ui, line.text, msg::Visibility{shown});
    for (WidgetHandle w : line.outlines) {
        hud.send(ui, w, msg::Text{std::string(text)});
        hud.send(ui, w, msg::Visibility{shown});
    }
}

void put(Hud& hud, UserInterface& ui, const HudText& line, glm::vec2 point, float a, float opacity) {
    namespace msg = kelvane_ui::msg;
    hud.send(ui, line.text, msg::DesiredPosition{point});
    hud.send(ui, line.text, msg::Opacity{opacity});
    const std::array<glm::vec2, 8> offsets = outline_offsets(line.outline * a);
    for (std::size_t i = 0; i < 8; ++i) {
        hud.send(ui, line.outlines[i], msg::DesiredPosition{point + offsets[i]});
        hud.send(ui, line.outlines[i], msg::Opacity{opacity});
    }
}

}  // namespace client::hud::meters
