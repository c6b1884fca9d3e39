#include "client/menu/hud_look.hpp"

#include <cstdint>
#include <limits>

#include "common/panic.hpp"

namespace client::menu {

namespace hud_look_detail {

std::uint32_t narrow(std::size_t n) {
    // A page holds a few dozen lines; anything near the limit is a broken page.
    if (n > std::numeric_limits<std::uint32_t>::max()) common::panic("a menu page has fewer than 2^32 lines");
    return static_cast<std::uint32_t>(n);
}

hud::LineStyle style_of(LineStyle style) {
    return static_cast<hud::LineStyle>(static_cast<std::uint8_t>(style));
}

}  // namespace hud_look_detail

hud::MenuLook hud_look(const MenuLook& look) {
    using namespace hud_look_detail;
    hud::MenuLook out;
    out.text = look.text;
    out.marks.reserve(look.marks.size());
    for (const auto& [line, style] : look.marks) out.marks.emplace_back(narrow(line), style_of(style));
    out.rows = narrow(look.rows.size());
    if (look.selected_line) out.selected_line = narrow(*look.selected_line);
    out.line_count = narrow(look.line_count);
    return out;
}

}  // namespace client::menu
