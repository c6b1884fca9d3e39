// The menus' keys, pointer and sounds on the game's side: the main menu's
// line under the pointer, the finish menu over a finished run (whether it is
// up, its keys, what a pointer over it picks, and carrying out its choice),
// the tab screen's page and highlighted driver, and what a key of play does
// after the input state has it.
#include <algorithm>
#include <variant>

#include "client/app/game.hpp"
#include "client/app/play_input.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/hud/from_menu.hpp"
#include "client/input/menu/finish_keys.hpp"
#include "client/input/menu/menu_sounds.hpp"
#include "client/input/menu/tab_view.hpp"
#include "client/input/session_links.hpp"
#include "client/session/car_placement.hpp"
#include "common/log.hpp"

namespace client::app {

namespace menu_input_detail {

constexpr std::string_view FINISH_LOG = "velarkin_client::menu";
// The room's word while the player's run is over and the others' are not.
constexpr std::string_view WAITING_FOR_OTHERS = "Waiting for the others to finish";

std::uint32_t line_count(std::string_view text) {
    return static_cast<std::uint32_t>(std::ranges::count(text, '\n')) + 1;
}

kelvane_ui::UserInterface* hud_interface(const Game& game,
                                         kelvane_impl::engine::UserInterfaceContainer& uis) {
    kelvane_impl::engine::EngineUserInterface* engine_ui = uis.at(game.hud_records.ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

// The drivers of the room's standings; none without a room.
std::size_t drivers(const Game& game) {
    if (!game.session || !game.session->net || !game.hud_records.standings) return 0;
    return game.hud_records.standings->rows.size();
}

std::size_t tab_rows(const Game& game) {
    return client::input::menu::tab_view::rows_per_page(game.inputs.window.screen_size.y,
                                                        game.settings.hud_scale);
}

}  // namespace menu_input_detail

void Game::menu_sound(client::audio::blip::MenuSound kind) {
    client::input::menu::send_menu_sound(sound.menu_sounds ? &*sound.menu_sounds : nullptr, kind);
}

bool Game::menu_ignores_keys() const {
    return state == GameState::MainMenu && (hud_records.backdrop_loading || hud_records.loading_cover != 0);
}

std::optional<std::uint32_t> Game::menu_line_at_pointer(kelvane_impl::engine::UserInterfaceContainer& uis) {
    using namespace menu_input_detail;
    kelvane_ui::UserInterface* ui = hud_interface(*this, uis);
    if (!hud_records.hud || ui == nullptr) return std::nullopt;
    const std::uint32_t lines = line_count(menus.menu.look(menu_env()).text);
    return hud_records.hud->line_at(*ui, "menu", inputs.window.pointer, lines);
}

bool Game::finish_menu_up() const {
    if (!session || state != GameState::Playing || !menus.finish_menu) return false;
    if (!session->run || session->run->phase != game::race::Phase::Finished) return false;
    if (session->aerial_view && session->aerial_view->view != client::session::camera::VIEW_CAR) return false;
    if (session->status == menu_input_detail::WAITING_FOR_OTHERS) return false;
    return !client::app::tune_panel_shown(*this) && !inputs.window.chat_draft;
}

void Game::finish_menu_key(::client::menu::MenuKey key, PluginContext& context) {
    namespace fm = ::client::menu::finish_menu;
    namespace act = ::client::menu::act;
    using MenuSound = client::audio::blip::MenuSound;
    if (!session || !menus.finish_menu) return;
    const std::string before = menus.finish_menu->look_as_is(false).text;
    const std::optional<fm::FinishChoice> choice =
        client::input::menu::finish_keys::key(*menus.finish_menu, key, now);
    if (menus.finish_menu->look_as_is(false).text != before) menu_sound(MenuSound::Move);
    show_finish_menu();
    if (!choice) return;
    menu_sound(MenuSound::Select);
    common::log::info(menu_input_detail::FINISH_LOG, "finish menu: {}", fm::text_of(*choice));
    const std::uint32_t track = menus.finish_menu->track;
    std::visit(
        [&]<class C>(const C& c) {
            if constexpr (std::is_same_v<C, fm::choice::NextTrack>) {
                next_track(context);
            } else if constexpr (std::is_same_v<C, fm::choice::DriveAgain> ||
                                 std::is_same_v<C, fm::choice::WatchAgain>) {
                inputs.input.press_action(client::settings::Action::Restart);
            } else if constexpr (std::is_same_v<C, fm::choice::BackToCup>) {
                leave(context.scenes);
            } else if constexpr (std::is_same_v<C, fm::choice::LeaveRoom>) {
                menu_action(act::LeaveRoom{}, context);
            } else if constexpr (std::is_same_v<C, fm::choice::Vote>) {
                // The same vote the menu's own thumbs row casts.
                menu_action(act::Vote{track, c.value}, context);
            } else {
                menu_action(act::TierVote{track, c.tier}, context);
            }
        },
        *choice);
}

std::optional<std::uint32_t> Game::finish_line_at_pointer(kelvane_impl::engine::UserInterfaceContainer& uis) {
    kelvane_ui::UserInterface* ui = menu_input_detail::hud_interface(*this, uis);
    if (!finish_menu_up() || !hud_records.hud || ui == nullptr) return std::nullopt;
    const bool pad = inputs.window.input_device == client::settings::InputKind::gamepad;
    const std::uint32_t lines = menu_input_detail::line_count(menus.finish_menu->look_as_is(pad).text);
    return hud_records.hud->line_at(*ui, "finish", inputs.window.pointer, lines);
}

bool Game::finish_point(kelvane_impl::engine::UserInterfaceContainer& uis, bool pressed) {
    const std::optional<std::uint32_t> line = finish_line_at_pointer(uis);
    if (!line) return false;
    // finish_line_at_pointer found the HUD's interface and the menu.
    kelvane_ui::UserInterface& ui = *menu_input_detail::hud_interface(*this, uis);
    std::optional<std::uint32_t> column;
    const auto finish = hud_records.hud->lines.find("finish");
    const kelvane_ui::Widget* text =
        finish != hud_records.hud->lines.end() ? ui.try_get(finish->second.text) : nullptr;
    if (text != nullptr && text->visible)
        column = client::input::menu::finish_keys::column_at(
            inputs.window.pointer.x, hud_records.hud->bounds(ui, "finish").x, hud_records.hud->scale);
    const bool enter = client::input::menu::finish_keys::point(*menus.finish_menu, *line, column, pressed);
    show_finish_menu();
    return enter;
}

void Game::show_finish_menu() {
    if (!menus.finish_menu) return;
    hud_records.finish_page = ::client::hud::menu_look(
        menus.finish_menu->look(inputs.window.input_device == client::settings::InputKind::gamepad));
}

void Game::turn_tab_page(std::int32_t amount) {
    using namespace menu_input_detail;
    client::input::menu::tab_view::turn_page(menus.tab_view, amount, drivers(*this), tab_rows(*this));
}

void Game::move_tab_pick(std::int32_t amount) {
    using namespace menu_input_detail;
    client::input::menu::tab_view::move_pick(menus.tab_view, amount, drivers(*this), tab_rows(*this));
}

void Game::after_key(std::span<const client::settings::Action> actions, bool pressed) {
    using client::settings::Action;
    if (!pressed) return;
    if (std::ranges::find(actions, Action::FreeCamera) != actions.end()) {
        inputs.input.take(Action::FreeCamera);
        client::app::toggle_free_camera(*this);
        return;
    }
    client::app::wake(*this);
}

}  // namespace client::app
