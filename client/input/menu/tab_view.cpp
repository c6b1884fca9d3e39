#include "client/input/menu/tab_view.hpp"

#include <algorithm>
#include <cmath>

#include "client/hud/side_lines.hpp"

namespace client::input::menu::tab_view {

std::size_t rows_per_page(float window_height, float hud_scale) {
    // The window's own scale, without the HUD's shrinking to fit a small
    // window: the page holds what the page count promised.
    return client::hud::tab_rows(window_height, std::max(window_height / 1620.0f, 1.0f) * hud_scale);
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
