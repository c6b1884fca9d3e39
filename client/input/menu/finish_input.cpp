#include "client/input/menu/finish_input.hpp"

#include <algorithm>
#include <string>

#include "client/hud/from_menu.hpp"
#include "client/input/menu/finish_keys.hpp"
#include "client/input/menu/tab_view.hpp"
#include "client/menu/menu_sounds.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "common/log.hpp"

namespace client::input::menu {

namespace {

constexpr std::string_view FINISH_LOG = "velarkin_client::menu";
// The room's word while the player's run is over and the others' are not.
constexpr std::string_view WAITING_FOR_OTHERS = "Waiting for the others to finish";

std::uint32_t line_count(std::string_view text) {
    return static_cast<std::uint32_t>(std::ranges::count(text, '\n')) + 1;
}

kelvane_ui::UserInterface* hud_interface(const hud::HudRecords& hud_records,
                                         kelvane_impl::engine::UserInterfaceContainer& uis) {
    kelvane_impl::engine::EngineUserInterface* engine_ui = uis.at(hud_records.ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

bool on_pad(const InputRecords& inputs) {
    return inputs.window.input_device == settings::InputKind::gamepad;
}

// The drivers of the room's standings; none without a room.
std::size_t drivers(const session::RoomSide* room, const hud::HudRecords& hud_records) {
    if (!room || !room->net || !hud_records.standings) return 0;
    return hud_records.standings->rows.size();
}

std::size_t tab_rows(const InputRecords& inputs, const settings::GameSettings& settings) {
    return tab_view::rows_per_page(inputs.window.screen_size, settings.hud_scale);
}

}  // namespace

bool menu_ignores_keys(bool in_main_menu, const hud::HudRecords& hud_records, std::uint8_t loading_cover) {
    return in_main_menu && hud_records.covered(true, loading_cover);
}

std::optional<std::uint32_t> menu_line_at_pointer(const hud::HudRecords& hud_records,
                                                  kelvane_impl::engine::UserInterfaceContainer& uis,
                                                  const InputRecords& inputs, std::string_view menu_text) {
    kelvane_ui::UserInterface* ui = hud_interface(hud_records, uis);
    if (!hud_records.hud || ui == nullptr) return std::nullopt;
    return hud_records.hud->line_at(*ui, "menu", inputs.window.pointer, line_count(menu_text));
}

bool finish_menu_up(const ::client::menu::MenuRecords& menus, const client::session::SessionView& s,
                    const InputRecords& inputs, bool playing, bool tune_panel_shown) {
    if (!s.exists() || !playing || !menus.finish_menu) return false;
    if (!s.run || s.run->phase != game::race::Phase::Finished) return false;
    const auto& aerial = s.drawing->aerial_view;
    if (aerial && aerial->view != session::camera::VIEW_CAR) return false;
    if (s.room->status == WAITING_FOR_OTHERS) return false;
    return !tune_panel_shown && !inputs.window.chat_draft;
}

void show_finish_menu(::client::menu::MenuRecords& menus, const InputRecords& inputs,
                      hud::HudRecords& hud_records) {
    if (!menus.finish_menu) return;
    hud_records.finish_page = hud::menu_look(menus.finish_menu->look(on_pad(inputs)));
}

std::optional<::client::menu::finish_menu::FinishChoice> finish_key(::client::menu::MenuRecords& menus,
                                                                    hud::HudRecords& hud_records,
                                                                    const InputRecords& inputs,
                                                                    ::client::menu::MenuKey key, double now,
                                                                    const audio::blip::Link* sounds) {
    namespace fm = ::client::menu::finish_menu;
    if (!menus.finish_menu) return std::nullopt;
    const common::OwnText before = menus.finish_menu->look_as_is(false).text;
    const std::optional<fm::FinishChoice> choice = finish_keys::key(*menus.finish_menu, key, now);
    if (menus.finish_menu->look_as_is(false).text != before)
        ::client::menu::send_menu_sound(sounds, ::client::menu::MenuSound::Move);
    show_finish_menu(menus, inputs, hud_records);
    if (!choice) return std::nullopt;
    ::client::menu::send_menu_sound(sounds, ::client::menu::MenuSound::Select);
    common::log::info(FINISH_LOG, "finish menu: {}", fm::text_of(*choice));
    return choice;
}

std::optional<std::uint32_t> finish_line_at_pointer(const ::client::menu::MenuRecords& menus,
                                                    const hud::HudRecords& hud_records,
                                                    kelvane_impl::engine::UserInterfaceContainer& uis,
                                                    const InputRecords& inputs, bool up) {
    kelvane_ui::UserInterface* ui = hud_interface(hud_records, uis);
    if (!up || !hud_records.hud || ui == nullptr) return std::nullopt;
    const std::uint32_t lines = line_count(menus.finish_menu->look_as_is(on_pad(inputs)).text);
    return hud_records.hud->line_at(*ui, "finish", inputs.window.pointer, lines);
}

bool finish_point(::client::menu::MenuRecords& menus, hud::HudRecords& hud_records,
                  kelvane_impl::engine::UserInterfaceContainer& uis, const InputRecords& inputs, bool up,
                  bool pressed) {
    const std::optional<std::uint32_t> line = finish_line_at_pointer(menus, hud_records, uis, inputs, up);
    if (!line) return false;
    // finish_line_at_pointer found the HUD's interface and the menu.
    kelvane_ui::UserInterface& ui = *hud_interface(hud_records, uis);
    std::optional<std::uint32_t> column;
    const auto finish = hud_records.hud->lines.find("finish");
    const kelvane_ui::Widget* text =
        finish != hud_records.hud->lines.end() ? ui.try_get(finish->second.text) : nullptr;
    // The columns as the card draws them: smaller where the card is drawn
    // smaller to fit beside the medal table or in a small window.
    if (text != nullptr && text->visible)
        column = finish_keys::column_at(inputs.window.pointer.x, hud_records.hud->bounds(ui, "finish").x,
                                        hud_records.hud->scale * hud_records.hud->finish_factor);
    const bool enter = finish_keys::point(*menus.finish_menu, *line, column, pressed);
    show_finish_menu(menus, inputs, hud_records);
    return enter;
}

void turn_tab_page(::client::menu::MenuRecords& menus, std::int32_t amount, const session::RoomSide* room,
                   const hud::HudRecords& hud_records, const InputRecords& inputs,
                   const settings::GameSettings& settings) {
    tab_view::turn_page(menus.tab_view, amount, drivers(room, hud_records), tab_rows(inputs, settings));
}

void move_tab_pick(::client::menu::MenuRecords& menus, std::int32_t amount, const session::RoomSide* room,
                   const hud::HudRecords& hud_records, const InputRecords& inputs,
                   const settings::GameSettings& settings) {
    tab_view::move_pick(menus.tab_view, amount, drivers(room, hud_records), tab_rows(inputs, settings));
}

}  // namespace client::input::menu
