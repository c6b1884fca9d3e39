#pragma once
// A built menu page and what the HUD receives of it: the page's lines as one
// monospaced text, which lines are rows, and how marked lines are drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/own_text.hpp"

namespace client::menu {

// How a marked line is drawn; lines without a mark are plain text.
enum class LineStyle : std::uint8_t { Heading = 0, Selected = 1, Note = 2, Hints = 3, Notice = 4 };

using Mark = std::pair<std::size_t, LineStyle>;  // line index (line breaks before it), style

// One page, built from scratch each time it is needed. Builders append whole
// lines; a line's index is the number of line breaks before it.
// The widest line a page writes of text it does not choose itself: a
// field's value, a wrapped line or the notice wider than this is broken
// into lines of at most this many characters.
inline constexpr std::size_t PAGE_CHARS = 86;
// The columns a page's help text is broken to.
inline constexpr std::size_t HELP_COLUMNS = 64;

// Every line a page writes is own text: the game's words, or outside text
// through its cut.
struct Page {
    common::OwnText text;
    std::vector<std::size_t> rows;  // line index of every row, in order
    std::optional<std::size_t> selected_line;
    std::vector<Mark> marks;     // in the order added
    std::size_t first_item = 0;  // item shown in the first row of a scrolled list
    // The list window the page showed: its rows at most (0 for a page without
    // one), the items it was over, and whether it writes its arrow notes. A
    // page too tall for its card is built again with fewer rows from these.
    std::size_t window_rows = 0;
    std::size_t window_items = 0;
    bool window_notes = false;
    // The first line of the foot under the rows: the help area, else the
    // hint line. A page drawn through a window keeps it in view.
    std::optional<std::size_t> foot;
    // The line after the selected row and the lines it goes on in.
    std::optional<std::size_t> selected_end;
    // The lines that go on from the line above them (a row, a field's value
    // or a wrapped line too wide for the page), in order.
    std::vector<std::size_t> goes_on;

    // The index the next appended line gets.
    std::size_t next_line() const;
    // Opens a blank line before a block, unless the page is empty or already
    // ends with one.
    void open_blank();

    void title(const common::OwnText& t);
    void heading(const common::OwnText& t);
    // Two spaces, the label padded to 17 characters (never cut), the value;
    // a value that would run past PAGE_CHARS goes on in lines under itself.
    void field(const common::OwnText& label, const common::OwnText& value);
    // A row wider than PAGE_CHARS goes on in lines under itself, so no row
    // sets the page's width; only its first line is the row.
    void row(bool selected, const common::OwnText& t);
    // A row of a label padded to `width` characters and a value that, like a
    // field's, goes on in lines under itself past `columns` (PAGE_CHARS at
    // most).
    void row(bool selected, const common::OwnText& label, std::size_t width, const common::OwnText& value,
             std::size_t columns = PAGE_CHARS);
    void note(const common::OwnText& t);
    void plain(const common::OwnText& t);
    // A plain line that shows words from outside (a site's reply, a link):
    // one wider than PAGE_CHARS is broken into lines, keeping its indent.
    void wrapped(const common::OwnText& t);
    // The last step of every build: a line break, then the hint line with no
    // line break after it.
    Page hints(const common::OwnText& t) &&;
};

struct MenuLook {
    common::OwnText text;
    std::vector<Mark> marks;
    std::vector<std::size_t> rows;
    std::optional<std::size_t> selected_line;
    std::size_t line_count = 1;  // line breaks in `text` plus one
    std::optional<std::size_t> foot;  // the page's foot (`Page::foot`)
    std::size_t selected_lines = 1;   // the lines the selected row takes, those it goes on in included
    // The drawn lines that go on from the line above them, in order: a page
    // drawn through a window never starts on one.
    std::vector<std::size_t> goes_on;

    // The text of every row without its two-character prefix.
    std::vector<std::string> row_texts() const;

    bool operator==(const MenuLook&) const = default;
};

// The list window of a long list: writes the arrow notes and tells which
// items show. `scroll` is the list's stored first item, updated here.
struct ListWindow {
    std::size_t first = 0;
    std::size_t count = 0;  // items shown from `first`
};
// The window alone, for a list shown without arrow notes: which items show;
// `scroll` and the page's `first_item` are updated as below.
ListWindow list_window(Page& page, std::size_t items, std::size_t cursor, std::size_t& scroll,
                       std::size_t window);
// Before the rows: the window and the note above them; after the rows call
// `list_window_end`. `window` is 20 on most pages.
ListWindow list_window_begin(Page& page, std::size_t items, std::size_t cursor, std::size_t& scroll,
                             std::size_t window, const common::OwnText& noun);
void list_window_end(Page& page, std::size_t items, const ListWindow& shown, std::size_t window,
                     const common::OwnText& noun);

// A list cursor moved up or down over n rows, wrapping at the ends; a cursor
// past the end counts as the last row.
std::size_t cursor_up(std::size_t cursor, std::size_t n);
std::size_t cursor_down(std::size_t cursor, std::size_t n);

// The help area under a list: as tall as the tallest of the helps and the
// text shown, each wrapped at `width`, so rows above it never move.
void help_area(Page& page, const std::vector<common::OwnText>& helps, const common::OwnText& shown,
               std::size_t width = HELP_COLUMNS);

// The page with the snapshot's notice under it. Every line is at most
// `columns` characters wide, the widest the card holds at the smallest
// letters (the notice PAGE_CHARS at most; 0 gives no width, the lines as
// built and the notice at PAGE_CHARS): a wider line goes on in lines under
// itself, broken at its last space that fits. A break between two columns
// (two spaces or more) puts the columns cut off at the right edge, under
// the end of those before them; a break between words lines the rest up
// under the start of its own column. Only the first line of a row is the
// row; the lines it goes on in keep any other mark of their line.
MenuLook look_of(Page page, const common::OwnText& notice, std::size_t columns = 0);

// One line broken to `width` characters as `look_of` breaks it.
std::vector<common::OwnText> fit_line(const common::OwnText& line, std::size_t width);

}  // namespace client::menu
