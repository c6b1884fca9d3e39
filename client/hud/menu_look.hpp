#pragma once
// What a menu hands the HUD to draw: the page's text, which of its lines
// take which row style, how many rows it has and which line is selected.
// The menus build it; the HUD's "menu" and "finish" blocks draw it
// (`Hud::set_look`), and `Hud::line_at` maps the pointer back to a row.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/own_text.hpp"

namespace client::hud {

// A row style, one layer of colour each over the line's plain text.
enum class LineStyle : std::uint8_t { Heading = 0, Selected = 1, Note = 2, Hints = 3, Notice = 4 };

struct MenuLook {
    common::OwnText text;
    std::vector<std::pair<std::uint32_t, LineStyle>> marks;  // (line index, style)
    std::uint32_t rows = 0;
    std::optional<std::uint32_t> selected_line;
    std::uint32_t line_count = 0;
    // The first line of the page's foot under its rows (the selected row's
    // help, then the key hints), which a page drawn through a window keeps
    // in view; none for a page without one.
    std::optional<std::uint32_t> foot;
    // The lines the selected row takes: a row too wide for the card goes on
    // in lines under it, which a window shows with it.
    std::uint32_t selected_lines = 1;
    // The lines that go on from the line above them (a row too wide for the
    // card, a long value), in order: a window over the page starts on the
    // first line of a row, never on one of these.
    std::vector<std::uint32_t> goes_on;
};

}  // namespace client::hud
