#include "client/hud/page_window.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace client::hud {

namespace page_window_detail {

// The lines of a text, the last one included when it is empty.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace page_window_detail

std::uint32_t PageWindow::page_line(std::uint32_t row) const {
    if (whole()) return row;
    return row < body ? first + row : tail + (row - body);
}

bool PageWindow::shows(std::uint32_t line) const {
    if (whole()) return line < total;
    return (line >= first && line < first + body) || (line >= tail && line < total);
}

PageWindow follow_selected(const MenuLook& look, std::uint32_t room, std::uint32_t kept) {
    PageWindow w;
    w.total = look.line_count;
    w.tail = w.total;
    room = std::max<std::uint32_t>(room, 1);
    if (w.total <= room) return w;
    // The key hints and what follows them (a notice) stay at the bottom,
    // unless they would leave the rows fewer than two lines.
    std::uint32_t hints = w.total;
    for (const auto& [line, style] : look.marks)
        if (style == LineStyle::Hints && line < w.total) hints = line;
    // The blank line over the hints goes with them, so that the rows never
    // run straight into the hints.
    if (hints > 0 && hints < w.total) {
        const std::vector<std::string_view> lines = page_window_detail::lines_of(look.text);
        if (hints < lines.size() && lines[hints - 1].find_first_not_of(' ') == std::string_view::npos)
            --hints;
    }
    if (hints < w.total && w.total - hints + 2 <= room) w.tail = hints;
    w.body = room - (w.total - w.tail);
    const std::uint32_t last_first = w.tail - w.body;
    std::uint32_t first = std::min(kept, last_first);
    if (look.selected_line && *look.selected_line < w.tail) {
        const std::uint32_t s = *look.selected_line;
        // A line of the page stays in view past the selected row where
        // the window has room: the heading over a group's first row.
        const std::uint32_t margin = w.body >= 5 ? 1 : 0;
        if (s < first + margin)
            first = s > margin ? s - margin : 0;
        else if (s + margin + 1 > first + w.body)
            first = s + margin + 1 - w.body;
        first = std::min(first, last_first);
    }
    w.first = first;
    return w;
}

MenuLook through(const MenuLook& look, const PageWindow& window) {
    using namespace page_window_detail;
    if (window.whole()) return look;
    const std::vector<std::string_view> lines = lines_of(look.text);
    MenuLook out;
    const std::uint32_t shown = window.shown();
    for (std::uint32_t row = 0; row < shown; ++row) {
        if (row > 0) out.text += '\n';
        const std::uint32_t line = window.page_line(row);
        if (line < lines.size()) out.text += lines[line];
    }
    const auto row_of = [&](std::uint32_t line) {
        return line < window.tail ? line - window.first : window.body + (line - window.tail);
    };
    for (const auto& [line, style] : look.marks)
        if (window.shows(line)) out.marks.emplace_back(row_of(line), style);
    if (look.selected_line && window.shows(*look.selected_line))
        out.selected_line = row_of(*look.selected_line);
    out.rows = look.rows;
    out.line_count = shown;
    return out;
}

}  // namespace client::hud
