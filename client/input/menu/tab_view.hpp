#pragma once
// The tab screen's place in the room's standings: the page shown and the
// driver highlighted. The page size follows the window: what fits of the
// HUD's scoreboard lines under its heading, less the screen's own lines.
//
//   TabView view;
//   const std::size_t rows = tab_view::rows_per_page({1920.0f, 1080.0f}, 1.0f);  // 28
//   tab_view::turn_page(view, +1, drivers, rows);

#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>

#include "client/menu/tab_view.hpp"

namespace client::input::menu {

// The record is the menu's, kept in its records; the turns are input's.
using TabView = ::client::menu::TabView;

namespace tab_view {

// The drivers one page of the tab screen holds in a window of `window`
// pixels, at the factor the HUD is drawn at there for the player's HUD
// scale preference (`client::hud::hud_scale`); 2 at the least.
std::size_t rows_per_page(glm::vec2 window, float hud_scale);

// Turns the page by `amount`, kept within the pages `drivers` fill.
void turn_page(TabView& view, std::int32_t amount, std::size_t drivers, std::size_t rows_per_page);

// Moves the highlight by `amount` and shows its page. With no highlight
// yet, either way picks the first driver; with no driver there is none.
void move_pick(TabView& view, std::int32_t amount, std::size_t drivers, std::size_t rows_per_page);

}  // namespace tab_view
}  // namespace client::input::menu
