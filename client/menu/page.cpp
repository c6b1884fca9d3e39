#include "client/menu/look.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "client/menu/text.hpp"

namespace client::menu {

namespace page_detail {

std::size_t breaks(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace page_detail

std::size_t Page::next_line() const {
    return page_detail::breaks(text);
}

void Page::open_blank() {
    if (text.empty()) return;
    if (text.size() >= 2 && text.ends_with("\n\n")) return;
    text += "\n";
}

void Page::title(const common::OwnText& t) {
    marks.emplace_back(next_line(), LineStyle::Heading);
    text += t;
    text += "\n";
}

void Page::heading(const common::OwnText& t) {
    open_blank();
    title(t);
}

void Page::field(const common::OwnText& label, const common::OwnText& value) {
    const common::OwnText head = "  " + label + common::OwnText::spaces(17 - std::min<std::size_t>(17, label.chars()));
    const std::size_t indent = head.chars();
    // A value wider than the page (a name or a reply from outside) goes on
    // in lines under itself, so no value sets the page's width.
    if (indent + value.chars() <= PAGE_CHARS || indent >= PAGE_CHARS) {
        text += head;
        text += value;
        text += "\n";
        return;
    }
    const std::vector<common::OwnText> lines = common::own_wrap(value, PAGE_CHARS - indent);
    text += head;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            goes_on.push_back(next_line());
            text += common::OwnText::spaces(indent);
        }
        text += lines[i];
        text += "\n";
    }
    if (lines.empty()) text += "\n";
}

void Page::row(bool selected, const common::OwnText& t) {
    const std::size_t line = next_line();
    rows.push_back(line);
    if (selected) {
        selected_line = line;
        marks.emplace_back(line, LineStyle::Selected);
    }
    text += selected ? common::OwnText("> ") : common::OwnText("  ");
    if (2 + t.chars() <= PAGE_CHARS) {
        text += t;
        text += "\n";
        if (selected) selected_end = next_line();
        return;
    }
    const std::vector<common::OwnText> lines = common::own_wrap(t, PAGE_CHARS - 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            goes_on.push_back(next_line());
            text += "  ";
        }
        text += lines[i];
        text += "\n";
    }
    if (lines.empty()) text += "\n";
    if (selected) selected_end = next_line();
}

void Page::row(bool selected, const common::OwnText& label, std::size_t width, const common::OwnText& value,
               std::size_t columns) {
    const common::OwnText head = label.padded_right(width);
    const std::size_t indent = 2 + head.chars();
    const std::size_t wide = std::min(columns, PAGE_CHARS);
    if (indent + value.chars() <= wide || indent >= wide) {
        row(selected, (head + value).trimmed_end());
        return;
    }
    const std::vector<common::OwnText> lines = common::own_wrap(value, wide - indent);
    row(selected, (head + (lines.empty() ? common::OwnText() : lines[0])).trimmed_end());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        goes_on.push_back(next_line());
        plain(common::OwnText::spaces(indent) + lines[i]);
    }
    if (selected) selected_end = next_line();
}

void Page::note(const common::OwnText& t) {
    marks.emplace_back(next_line(), LineStyle::Note);
    text += t;
    text += "\n";
}

void Page::plain(const common::OwnText& t) {
    text += t;
    text += "\n";
}

void Page::wrapped(const common::OwnText& t) {
    if (t.chars() <= PAGE_CHARS) {
        plain(t);
        return;
    }
    // A line wider than the page is broken at its width, keeping its indent.
    const std::string_view v = t.view();
    const std::size_t indent = v.find_first_not_of(' ') == std::string_view::npos ? 0 : v.find_first_not_of(' ');
    const common::OwnText pad = common::OwnText::spaces(std::min(indent, PAGE_CHARS / 2));
    bool first = true;
    for (const common::OwnText& line : common::own_wrap(t.piece(indent), PAGE_CHARS - pad.size())) {
        if (!first) goes_on.push_back(next_line());
        first = false;
        text += pad;
        text += line;
        text += "\n";
    }
}

Page Page::hints(const common::OwnText& t) && {
    text += "\n";
    if (!foot) foot = next_line();
    marks.emplace_back(next_line(), LineStyle::Hints);
    text += t;
    return std::move(*this);
}

std::vector<std::string> MenuLook::row_texts() const {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.view().substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const std::size_t line : rows) {
        std::string_view t = line < lines.size() ? lines[line] : std::string_view();
        if (t.starts_with("> ") || t.starts_with("  ")) t.remove_prefix(2);
        out.emplace_back(t);
    }
    return out;
}

ListWindow list_window(Page& page, std::size_t items, std::size_t cursor, std::size_t& scroll,
                       std::size_t window) {
    page.window_rows = window;
    page.window_items = items;
    if (items <= window) {
        scroll = 0;
        page.first_item = 0;
        return {0, items};
    }
    const std::size_t k = std::min(cursor, items - 1);
    const std::size_t m = std::min(items - window, scroll);
    std::size_t first = 0;
    if (k < m) {
        first = k;
    } else if (k < m + window) {
        first = m;
    } else {
        first = k - window + 1;
    }
    scroll = first;
    page.first_item = first;
    return {first, window};
}

ListWindow list_window_begin(Page& page, std::size_t items, std::size_t cursor, std::size_t& scroll,
                             std::size_t window, const common::OwnText& noun) {
    const ListWindow shown = list_window(page, items, cursor, scroll, window);
    page.window_notes = true;
    if (items <= window) return shown;
    page.note(shown.first == 0 ? common::OwnText()
                               : common::OwnText::format("  \u25b2 {} more {} above", shown.first, noun));
    return shown;
}

void list_window_end(Page& page, std::size_t items, const ListWindow& shown, std::size_t window,
                     const common::OwnText& noun) {
    if (items <= window) return;
    const std::size_t below = items - shown.first - window;
    page.note(below == 0 ? common::OwnText() : common::OwnText::format("  \u25bc {} more {} below", below, noun));
}

std::size_t cursor_up(std::size_t cursor, std::size_t n) {
    return n == 0 ? 0 : (n + std::min(cursor, n - 1) - 1) % n;
}

std::size_t cursor_down(std::size_t cursor, std::size_t n) {
    return n == 0 ? 0 : (std::min(cursor, n - 1) + 1) % n;
}

void help_area(Page& page, const std::vector<common::OwnText>& helps, const common::OwnText& shown,
               std::size_t width) {
    const std::vector<common::OwnText> lines = common::own_wrap(shown, width);
    std::size_t height = lines.size();
    for (const common::OwnText& help : helps) height = std::max(height, wrap(help, width).size());
    if (height == 0) return;
    page.open_blank();
    page.foot = page.next_line();
    for (std::size_t i = 0; i < height; ++i) page.note(i < lines.size() ? lines[i] : common::OwnText());
}

std::vector<common::OwnText> fit_line(const common::OwnText& line, std::size_t width) {
    using common::OwnText;
    std::vector<OwnText> out;
    OwnText rest = line;
    width = std::max<std::size_t>(width, 1);
    while (char_count(rest.view()) > width) {
        const std::string_view v = rest.view();
        const std::size_t content = v.find_first_not_of(' ');
        // The last space after the line's first word with the part before
        // it no wider than the width.
        std::size_t cut = std::string_view::npos;
        for (std::size_t at = v.find(' ', content); at != std::string_view::npos; at = v.find(' ', at + 1)) {
            if (char_count(v.substr(0, at)) > width) break;
            cut = at;
        }
        // A word wider than the width stands alone on its line.
        if (cut == std::string_view::npos) cut = v.find(' ', content);
        if (cut == std::string_view::npos) break;
        std::size_t head_end = cut;
        while (head_end > content && v[head_end - 1] == ' ') --head_end;
        std::size_t next = v.find_first_not_of(' ', cut);
        if (head_end <= content || next == std::string_view::npos) break;
        // The column the break falls in: after the last gap of two spaces
        // before it, else the line's first word.
        const std::size_t gap = v.substr(0, head_end).rfind("  ");
        const std::size_t start =
            gap == std::string_view::npos || gap < content ? content : v.find_first_not_of(' ', gap);
        const std::size_t column = char_count(v.substr(0, start));
        bool between_columns = next - head_end >= 2;
        if (!between_columns && start > content && column > width / 2) {
            // Words of a column past the middle go on together: the whole
            // column moves under the line.
            next = start;
            head_end = gap;
            while (head_end > content && v[head_end - 1] == ' ') --head_end;
            between_columns = true;
        }
        out.push_back(rest.piece(0, head_end));
        const OwnText tail = rest.piece(next);
        if (between_columns) {
            const std::size_t n = char_count(tail.view());
            rest = n < width ? OwnText::spaces(width - n) + tail : tail;
        } else {
            // Under the start of its column.
            rest = OwnText::spaces(column) + tail;
        }
    }
    out.push_back(std::move(rest));
    return out;
}

namespace {

// The lines of a page's text as each goes on under itself at `width`,
// written to `out`: `moved` gives the first drawn line of every line of the
// text, `extra` the lines each goes on in.
struct FittedLines {
    std::vector<std::size_t> moved;
    std::vector<std::size_t> extra;
};

FittedLines fit_lines(const common::OwnText& text, std::size_t width, common::OwnText& out) {
    FittedLines fitted;
    const std::string_view all = text.view();
    std::size_t start = 0;
    std::size_t drawn = 0;
    while (true) {
        const std::size_t end = all.find('\n', start);
        const common::OwnText line = text.piece(start, end == std::string_view::npos ? end : end - start);
        const std::vector<common::OwnText> lines = fit_line(line, width);
        fitted.moved.push_back(drawn);
        fitted.extra.push_back(lines.size() - 1);
        drawn += lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out += "\n";
            out += lines[i];
        }
        if (end == std::string_view::npos) break;
        out += "\n";
        start = end + 1;
    }
    return fitted;
}

}  // namespace

MenuLook look_of(Page page, const common::OwnText& notice, std::size_t columns) {
    MenuLook look;
    // Without a card's width the lines stand as built and the notice is
    // broken at PAGE_CHARS.
    const std::size_t width = columns != 0 ? columns : std::numeric_limits<std::size_t>::max();
    const std::size_t notice_width = std::clamp<std::size_t>(columns != 0 ? columns : PAGE_CHARS, 1, PAGE_CHARS);
    // Each line of the page as it goes on under itself.
    const FittedLines fitted = fit_lines(page.text, width, look.text);
    const std::vector<std::size_t>& moved = fitted.moved;
    const std::vector<std::size_t>& extra = fitted.extra;
    const auto at = [&](std::size_t line) { return line < moved.size() ? moved[line] : line; };
    for (const auto& [line, style] : page.marks) {
        look.marks.emplace_back(at(line), style);
        if (style == LineStyle::Selected || line >= extra.size()) continue;
        for (std::size_t i = 1; i <= extra[line]; ++i) look.marks.emplace_back(at(line) + i, style);
    }
    for (const std::size_t row : page.rows) look.rows.push_back(at(row));
    // The lines the page went on in and those the card's width broke off.
    for (std::size_t line = 0; line < moved.size(); ++line) {
        if (std::ranges::binary_search(page.goes_on, line)) look.goes_on.push_back(moved[line]);
        for (std::size_t i = 1; i <= extra[line]; ++i) look.goes_on.push_back(moved[line] + i);
    }
    if (page.selected_line) {
        look.selected_line = at(*page.selected_line);
        const std::size_t last = std::max(page.selected_end.value_or(0), *page.selected_line + 1) - 1;
        look.selected_lines = at(last) + 1 + (last < extra.size() ? extra[last] : 0) - *look.selected_line;
    }
    if (page.foot) look.foot = at(*page.foot);
    if (!notice.empty()) {
        look.text += "\n\n";
        std::size_t line = page_detail::breaks(look.text);
        const std::vector<common::OwnText> lines = common::own_wrap(notice, notice_width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            look.marks.emplace_back(line + i, LineStyle::Notice);
            if (i > 0) look.text += "\n";
            look.text += lines[i];
        }
    }
    look.line_count = page_detail::breaks(look.text) + 1;
    return look;
}

}  // namespace client::menu
