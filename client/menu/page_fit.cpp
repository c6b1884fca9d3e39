// A page that fits its card: a page whose look would be taller than the
// lines the card holds in the window is built again with fewer rows in its
// list window, so that the list scrolls around the cursor instead of running
// under the window's bottom edge and the status line. Pages without a list
// come back as built; the HUD shrinks their text when they do not fit.

#include <algorithm>
#include <array>

#include "client/menu/menu.hpp"
#include "client/menu/text.hpp"

namespace client::menu {

namespace page_fit_detail {

// The lines and the longest line (in characters) of the look the page gives.
struct Extent {
    std::size_t lines = 0;
    std::size_t longest = 0;
};

Extent look_extent(const Page& page, const MenuEnv& env) {
    const MenuLook look = look_of(page, env.notice, env.line_columns);
    Extent out{look.line_count, 0};
    std::size_t start = 0;
    while (start <= look.text.size()) {
        const std::size_t end = std::min(look.text.find('\n', start), look.text.size());
        out.longest =
            std::max(out.longest, char_count(std::string_view(look.text).substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// The lines the card holds for a page this wide: a page wider than the
// card is drawn smaller, and then holds more lines.
std::size_t lines_held(const MenuEnv& env, std::size_t longest) {
    if (env.page_columns == 0 || longest <= env.page_columns) return env.page_lines;
    return env.page_lines * longest / env.page_columns;
}

}  // namespace page_fit_detail

Page Menu::page(const MenuEnv& env) {
    using namespace page_fit_detail;
    using Scrolls = std::array<std::size_t, 5>;
    // Each build moves the scroll of the list it shows; a build tried and
    // dropped leaves them as the build kept left them.
    const auto scrolls = [&] {
        return Scrolls{campaign_scroll, search_scroll, cup_scroll, group_scroll, controls_scroll};
    };
    const auto restore = [&](const Scrolls& kept) {
        campaign_scroll = kept[0];
        search_scroll = kept[1];
        cup_scroll = kept[2];
        group_scroll = kept[3];
        controls_scroll = kept[4];
    };
    const auto fits = [&](const Page& p) {
        const Extent extent = look_extent(p, env);
        return extent.lines <= lines_held(env, extent.longest);
    };

    const Scrolls before = scrolls();
    Page page = built_page(env);
    if (env.page_lines == 0 || page.window_rows == 0 || fits(page)) return page;
    const std::size_t usual = std::min(page.window_rows, page.window_items);
    if (usual <= MIN_LIST_ROWS) return page;

    // Take away the lines too many; a window that starts writing its arrow
    // notes needs two more. Blank lines in the list may make a guess give up
    // a row too many or too few, so a few more tries settle it.
    MenuEnv fitted = env;
    std::size_t cap = usual;
    for (int tries = 0; tries < 3 && !fits(page) && cap > MIN_LIST_ROWS; ++tries) {
        const Extent extent = look_extent(page, env);
        std::size_t fewer = extent.lines - lines_held(env, extent.longest);
        if (page.window_notes && page.window_items <= page.window_rows) fewer += 2;
        cap = cap > fewer + MIN_LIST_ROWS ? cap - fewer : MIN_LIST_ROWS;
        restore(before);
        fitted.list_cap = cap;
        page = built_page(fitted);
    }
    // Then give back the rows the card still holds.
    while (cap < usual && fits(page)) {
        const Scrolls kept = scrolls();
        restore(before);
        fitted.list_cap = cap + 1;
        Page more = built_page(fitted);
        if (!fits(more)) {
            restore(kept);
            break;
        }
        page = std::move(more);
        ++cap;
    }
    return page;
}

}  // namespace client::menu
