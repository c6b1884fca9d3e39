#pragma once
// A menu page taller than its card holds at the smallest letters is drawn
// through a window of its lines: the page itself stays as the menu built
// it (its rows, marks and selected line, which the keys, the pointer and
// the scripted walks go by), and the HUD shows a run of its lines that
// keeps the selected row in view, with the page's foot (the help of the
// selected row, the key hints and any notice, and the blank line over
// them) pinned at the bottom. Where the run cuts lines off, its first or
// last drawn line says so ("▲ more above", "▼ more below"), and it never
// ends on a heading whose rows it cuts off. The window moves only when the
// selected row would leave it, so that a page steps as a list does.

#include <cstdint>
#include <optional>

#include "client/hud/menu_look.hpp"

namespace client::hud {

struct PageWindow {
    std::uint32_t total = 0;  // the page's lines
    std::uint32_t first = 0;  // the first line of the scrolled part shown
    std::uint32_t count = 0;  // the scrolled part's page lines shown, from `first`
    std::uint32_t body = 0;   // the scrolled part's drawn lines, its marks included; 0 shows the whole page
    std::uint32_t tail = 0;   // the first pinned line (the foot); `total` when none is pinned
    bool above = false;       // the scrolled part's first drawn line marks lines cut above
    bool below = false;       // its last drawn line marks lines cut below

    bool whole() const { return body == 0; }
    // The lines drawn.
    std::uint32_t shown() const { return whole() ? total : body + (total - tail); }
    // The page's line that the drawn line `row` shows; none for a mark and
    // for the blank lines left where a cut heading stood.
    std::optional<std::uint32_t> page_line(std::uint32_t row) const;
    // Whether the page's line `line` is drawn.
    bool shows(std::uint32_t line) const;
};

// The window over `look` for a card of `room` whole lines, moved from the
// first line `kept` of the window before only as far as the selected row
// needs; the whole page when it fits.
PageWindow follow_selected(const MenuLook& look, std::uint32_t room, std::uint32_t kept);

// The look as the window shows it: the drawn lines' text (the marks drawn
// as notes), their styles and the selected line counted in drawn lines.
MenuLook through(const MenuLook& look, const PageWindow& window);

}  // namespace client::hud
