#include "client/hud/from_menu.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/panic.hpp"

namespace client::hud {

namespace from_menu_detail {

std::uint32_t narrow(std::size_t n) {
    // A page holds a few dozen lines; anything near the limit is a broken page.
    if (n > std::numeric_limits<std::uint32_t>::max()) common::panic("a menu page has fewer than 2^32 lines");
    return static_cast<std::uint32_t>(n);
}

LineStyle style_of(menu::LineStyle style) {
    return static_cast<LineStyle>(static_cast<std::uint8_t>(style));
}

}  // namespace from_menu_detail

MenuLook menu_look(const menu::MenuLook& look) {
    using namespace from_menu_detail;
    MenuLook out;
    out.text = look.text;
    out.marks.reserve(look.marks.size());
    for (const auto& [line, style] : look.marks) out.marks.emplace_back(narrow(line), style_of(style));
    out.rows = narrow(look.rows.size());
    if (look.selected_line) out.selected_line = narrow(*look.selected_line);
    out.line_count = narrow(look.line_count);
    if (look.foot) out.foot = narrow(*look.foot);
    out.selected_lines = narrow(std::max<std::size_t>(look.selected_lines, 1));
    out.goes_on.reserve(look.goes_on.size());
    for (const std::size_t line : look.goes_on) out.goes_on.push_back(narrow(line));
    return out;
}

}  // namespace client::hud
