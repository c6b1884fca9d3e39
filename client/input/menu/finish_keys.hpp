#pragma once
// The finish menu's keys and pointer as rules over the menu's record: what
// a key moves or chooses, and what a pointer over one of its lines
// highlights and picks. The game draws the menu before and after to hear
// whether it changed, and carries out the choice.
//
//   if (auto choice = finish_keys::key(menu, MenuKey::Enter, now)) carry_out(*choice);

#include <cstdint>
#include <optional>

#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/menu.hpp"

namespace client::input::menu::finish_keys {

using ::client::menu::MenuKey;
using ::client::menu::finish_menu::FinishChoice;
using ::client::menu::finish_menu::FinishMenu;

// Keys this soon after the menu showed are the end of the drive, not a choice.
inline constexpr float SETTLE_S = 0.5f;
// The highest difficulty tier a rating picks.
inline constexpr std::uint32_t TOP_TIER = 4;

// One key; the choice it makes, if any. `now` is on the clock the menu's
// `opened_at` was taken on.
std::optional<FinishChoice> key(FinishMenu& menu, MenuKey key, double now);

// The column under a pointer at `x` over a text whose left edge is at
// `left`, at the HUD's scale; none left of the text.
std::optional<std::uint32_t> column_at(float x, float left, float hud_scale);

// Points the menu at drawn line `line` and column `column` (none when the
// text is hidden): the row there becomes the selected one, and on a press a
// thumb or a tier step may be taken. True when the press should act as Enter.
bool point(FinishMenu& menu, std::uint32_t line, std::optional<std::uint32_t> column, bool pressed);

}  // namespace client::input::menu::finish_keys
