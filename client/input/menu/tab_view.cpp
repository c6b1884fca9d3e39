#include "client/input/menu/tab_view.hpp"

#include <algorithm>
#include <cmath>

#include "client/hud/hud.hpp"
#include "client/hud/side_lines.hpp"

namespace client::input::menu::tab_view {

std::size_t rows_per_page(glm::vec2 window, float hud_scale) {
    // At the factor the HUD is drawn at in this window, which a window
    // smaller than the HUD's room at the player's size draws smaller: the
    // page holds what the scoreboard drawn there has room for.
    return client::hud::tab_rows(window.y, client::hud::hud_scale(window, hud_scale));
}

void turn_page(TabView& view, std::int32_t amount, std::size_t drivers, std::size_t rows_per_page) {
    const std::size_t per_page = std::max<std::size_t>(rows_per_page, 1);
    const auto pages =
        static_cast<std::int64_t>(std::max<std::size_t>((drivers + per_page - 1) / per_page, 1));
    const std::int64_t page = static_cast<std::int64_t>(view.page) + amount;
    view.page = static_cast<std::uint32_t>(std::clamp<std::int64_t>(page, 0, pages - 1));
}

void move_pick(TabView& view, std::int32_t amount, std::size_t drivers, std::size_t rows_per_page) {
    if (drivers == 0) {
        view.pick.reset();
        return;
    }
    const std::int64_t start = view.pick ? static_cast<std::int64_t>(*view.pick) : (amount > 0 ? -1 : 0);
    const auto pick = static_cast<std::size_t>(
        std::clamp<std::int64_t>(start + amount, 0, static_cast<std::int64_t>(drivers) - 1));
    view.pick = pick;
    view.page = static_cast<std::uint32_t>(pick / std::max<std::size_t>(rows_per_page, 1));
}

}  // namespace client::input::menu::tab_view
