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

// The marks on either side of the selected row, the fewest drawn lines
// the scrolled part keeps under a pinned foot with the row's own.
constexpr std::uint32_t MARKS = 2;

// The scrolled part from the page's line `first`: which lines it shows and
// where it marks lines cut off.
struct Run {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool above = false;
    bool below = false;
};

}  // namespace page_window_detail

std::optional<std::uint32_t> PageWindow::page_line(std::uint32_t row) const {
    if (whole()) return row;
    if (row >= body) return tail + (row - body);
    if (above && row == 0) return std::nullopt;
    const std::uint32_t at = row - (above ? 1u : 0u);
    if (at < count) return first + at;
    return std::nullopt;
}

bool PageWindow::shows(std::uint32_t line) const {
    if (whole()) return line < total;
    return (line >= first && line < first + count) || (line >= tail && line < total);
}

PageWindow follow_selected(const MenuLook& look, std::uint32_t room, std::uint32_t kept) {
    using namespace page_window_detail;
    PageWindow w;
    w.total = look.line_count;
    w.tail = w.total;
    w.count = w.total;
    room = std::max<std::uint32_t>(room, 1);
    if (w.total <= room) return w;
    const std::vector<std::string_view> lines = lines_of(look.text);
    const auto blank = [&](std::uint32_t line) {
        return line >= lines.size() || lines[line].find_first_not_of(' ') == std::string_view::npos;
    };
    std::vector<bool> heading(w.total, false);
    std::optional<std::uint32_t> hints;
    for (const auto& [line, style] : look.marks) {
        if (line >= w.total) continue;
        if (style == LineStyle::Heading) heading[line] = true;
        if (style == LineStyle::Hints) hints = line;
    }
    // The foot stays at the bottom, the blank line over it with it, so that
    // the rows never run straight into it: the whole foot (the help of the
    // selected row, the hints and what follows them) where the rows keep
    // room, else the hints and what follows them, else nothing.
    const std::uint32_t span = std::max<std::uint32_t>(look.selected_line ? look.selected_lines : 1, 1);
    for (const std::optional<std::uint32_t> from : {look.foot, hints}) {
        if (!from || *from >= w.total) continue;
        std::uint32_t pinned = *from;
        while (pinned > 0 && blank(pinned - 1)) --pinned;
        if (look.selected_line && *look.selected_line >= pinned) continue;
        if (w.total - pinned + span + MARKS <= room) {
            w.tail = pinned;
            break;
        }
    }
    w.body = room - (w.total - w.tail);
    const bool marked = w.body >= MARKS + 1;
    const std::optional<std::uint32_t> selected =
        look.selected_line && *look.selected_line < w.tail ? look.selected_line : std::nullopt;
    // The run from a first line: a mark where lines are cut off, and never
    // a heading or a blank line at its cut end, with the rows they lead to
    // out of sight.
    const auto run_from = [&](std::uint32_t first) {
        Run r{first, 0, marked && first > 0, false};
        const std::uint32_t room_left = w.body - (r.above ? 1u : 0u);
        r.count = std::min(room_left, w.tail - first);
        if (marked && first + r.count < w.tail) {
            r.below = true;
            r.count = room_left - 1;
            while (r.count > 1 && (blank(first + r.count - 1) || heading[first + r.count - 1]) &&
                   (!selected || first + r.count - 1 < *selected || first + r.count - 1 >= *selected + span))
                --r.count;
        }
        return r;
    };
    const std::uint32_t last_first = w.tail <= w.body ? 0 : w.tail - w.body + (marked ? 1u : 0u);
    // A line of the page stays in view past the selected row where the
    // window has room: the heading over a group's first row, the row after it.
    const bool margins = w.body >= 5;
    // Best the whole selected row with a line past it either side, then the
    // whole row, then its first line; the nearest such to the window before.
    // The window starts on the first line of a row: a line that goes on
    // from the one above it would show without its beginning. Where no such
    // start shows the selected row, it starts lower on a row's first line,
    // leaving lines under the page's end unused, and only with none of
    // those on a line that goes on.
    const auto goes_on = [&](std::uint32_t line) { return std::ranges::binary_search(look.goes_on, line); };
    std::optional<Run> best;
    int best_fit = -1;
    std::uint32_t best_move = 0;
    const auto search = [&](std::uint32_t from, std::uint32_t to, bool any_start) {
        for (std::uint32_t first = from; first <= to; ++first) {
            if (!any_start && goes_on(first)) continue;
            const Run r = run_from(first);
            int fit = 2;
            if (selected) {
                const std::uint32_t s = *selected;
                if (s < r.first || s >= r.first + r.count) continue;
                const bool whole_row = s + span <= r.first + r.count;
                const bool spaced =
                    !margins || ((r.first == 0 || s > r.first) && (s + span < r.first + r.count || !r.below));
                fit = whole_row ? (spaced ? 2 : 1) : 0;
            }
            const std::uint32_t move = first > kept ? first - kept : kept - first;
            if (fit > best_fit || (fit == best_fit && move < best_move)) {
                best = r;
                best_fit = fit;
                best_move = move;
            }
        }
    };
    search(0, last_first, false);
    if (!best && selected && *selected > last_first) search(last_first + 1, *selected, false);
    if (!best) search(0, last_first, true);
    if (!best) {
        std::uint32_t first = std::min(selected.value_or(0), last_first);
        while (first > 0 && goes_on(first)) --first;
        best = run_from(first);
    }
    w.first = best->first;
    w.count = best->count;
    w.above = best->above;
    w.below = best->below;
    return w;
}

MenuLook through(const MenuLook& look, const PageWindow& window) {
    using namespace page_window_detail;
    if (window.whole()) return look;
    const std::vector<std::string_view> lines = lines_of(look.text);
    MenuLook out;
    const std::uint32_t shown = window.shown();
    for (std::uint32_t row = 0; row < shown; ++row) {
        if (row > 0) out.text += "\n";
        const std::optional<std::uint32_t> line = window.page_line(row);
        if (line) {
            // A line of the page is a piece of its own text.
            if (*line < lines.size())
                out.text += look.text.piece(static_cast<std::size_t>(lines[*line].data() - look.text.view().data()),
                                            lines[*line].size());
        } else if (window.above && row == 0) {
            out.text += "  \u25b2 more above";
            out.marks.emplace_back(row, LineStyle::Note);
        } else if (window.below && row + 1 == window.body) {
            out.text += "  \u25bc more below";
            out.marks.emplace_back(row, LineStyle::Note);
        }
    }
    const auto row_of = [&](std::uint32_t line) {
        return line < window.tail ? line - window.first + (window.above ? 1u : 0u)
                                  : window.body + (line - window.tail);
    };
    for (const auto& [line, style] : look.marks)
        if (window.shows(line)) out.marks.emplace_back(row_of(line), style);
    std::stable_sort(out.marks.begin(), out.marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (look.selected_line && window.shows(*look.selected_line))
        out.selected_line = row_of(*look.selected_line);
    if (look.foot && window.shows(*look.foot)) out.foot = row_of(*look.foot);
    out.selected_lines = look.selected_lines;
    out.rows = look.rows;
    out.line_count = shown;
    return out;
}

}  // namespace client::hud
