#pragma once
// The menus over the HUD on the input's side: whether the main menu takes
// keys now, which line of it or of the finish menu lies under the pointer,
// the finish menu's keys and pointer over a finished run and its page for
// the HUD, and the tab screen's page and highlighted driver.
//
//   if (finish_menu_up(menus, session::view_of(session), inputs, playing, tune_panel_shown))
//       if (auto choice = finish_key(menus, hud_records, inputs, key, now, sounds)) carry_out(*choice);

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/audio/blip.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/session/session.hpp"
#include "client/settings/game_settings.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::input::menu {

// While the backdrop loads or play's first frames are covered, the main
// menu takes no key. `in_main_menu`: the menu is the game's state.
bool menu_ignores_keys(bool in_main_menu, const hud::HudRecords& hud_records, std::uint8_t loading_cover);

// The main menu's drawn line under the pointer; none without the HUD.
std::optional<std::uint32_t> menu_line_at_pointer(const hud::HudRecords& hud_records,
                                                  kelvane_impl::engine::UserInterfaceContainer& uis,
                                                  const InputRecords& inputs, std::string_view menu_text);

// Whether the finish menu is up over a finished run of the session seen as
// `session`: `playing` is the game's state, `tune_panel_shown` the tuning
// panel open over play.
bool finish_menu_up(const ::client::menu::MenuRecords& menus, const client::session::SessionView& session,
                    const InputRecords& inputs, bool playing, bool tune_panel_shown);

// The finish menu's page as the HUD shows it next.
void show_finish_menu(::client::menu::MenuRecords& menus, const InputRecords& inputs,
                      hud::HudRecords& hud_records);

// One key to the finish menu, its sounds on `sounds`, its page shown
// again: the choice it makes, for the game to carry out (logged).
std::optional<::client::menu::finish_menu::FinishChoice> finish_key(::client::menu::MenuRecords& menus,
                                                                    hud::HudRecords& hud_records,
                                                                    const InputRecords& inputs,
                                                                    ::client::menu::MenuKey key, double now,
                                                                    const audio::blip::Link* sounds);

// The finish menu's drawn line under the pointer while it is up (`up`).
std::optional<std::uint32_t> finish_line_at_pointer(const ::client::menu::MenuRecords& menus,
                                                    const hud::HudRecords& hud_records,
                                                    kelvane_impl::engine::UserInterfaceContainer& uis,
                                                    const InputRecords& inputs, bool up);

// Highlights the finish-menu row under the pointer (while `up`) and shows
// the page; true when a press there should act as Enter.
bool finish_point(::client::menu::MenuRecords& menus, hud::HudRecords& hud_records,
                  kelvane_impl::engine::UserInterfaceContainer& uis, const InputRecords& inputs, bool up,
                  bool pressed);

// The tab screen's page turned, or its highlight moved, by `amount`
// through the room's standings in the window's page size.
// `room` is the session's room side, none without a session.
void turn_tab_page(::client::menu::MenuRecords& menus, std::int32_t amount, const session::RoomSide* room,
                   const hud::HudRecords& hud_records, const InputRecords& inputs,
                   const settings::GameSettings& settings);
void move_tab_pick(::client::menu::MenuRecords& menus, std::int32_t amount, const session::RoomSide* room,
                   const hud::HudRecords& hud_records, const InputRecords& inputs,
                   const settings::GameSettings& settings);

}  // namespace client::input::menu
