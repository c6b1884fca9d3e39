// Every window event the engine offers the client passes through here: the
// keys into the input state, the chat line being typed, the menu keys with
// their repeat, the pointer, the wheel and the mouse's drag, focus and size
// changes, and the close request.
#include "client/app/window_events.hpp"

#include <algorithm>
#include <variant>

#include "client/app/game.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/input/events.hpp"
#include "client/input/session_links.hpp"
#include "client/settings/unsaved.hpp"
#include "common/log.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

namespace {

namespace ev = kelvane_impl::engine::os_event;
using client::input::arrow_key;
using client::input::MenuKey;
using client::input::pop_code_point;
using client::input::printable_char;
using client::input::printable_prefix;
using client::input::repeating_key;
using client::input::trimmed;
using client::settings::Action;

constexpr std::string_view EVENTS_LOG = "velarkin_client::input";

// Only the chat gets a key while a line is typed.
void chat_key(Game& game, std::string_view name, const ev::KeyboardInput& key) {
    std::string& line = *game.inputs.window.chat_draft;
    if (key.state == ev::ElementState::Released) return;
    if (name == "Backspace") {
        pop_code_point(line);
        return;
    }
    if (key.repeat) return;
    if (name == "Enter") {
        const std::string text{trimmed(line)};
        game.inputs.window.chat_draft.reset();
        if (!text.empty() && game.session && game.session->net) client::input::send_chat(game.session, text);
        return;
    }
    if (name == "Escape") {
        game.inputs.window.chat_draft.reset();
        return;
    }
    if (const auto typed = printable_prefix(key.text); typed && line.size() < client::input::CHAT_LIMIT)
        line += *typed;
}

void send_menu_key(Game& game, MenuKey key, kelvane_impl::engine::PluginContext& context) {
    game.inputs.window.keyboard_menu = true;
    game.menu_key(key, context);
    game.inputs.window.keyboard_menu = false;
}

void main_menu_key(Game& game, std::string_view name, const ev::KeyboardInput& key,
                   kelvane_impl::engine::PluginContext& context) {
    ::client::menu::Menu& menu = game.menus.menu;
    // Typing a value into a settings row: characters and Backspace edit the
    // text, Enter keeps it, Escape puts the old value back.
    if (menu.typing) {
        if (name == "Enter" || name == "Escape") {
            send_menu_key(game, name == "Enter" ? MenuKey::Enter : MenuKey::Escape, context);
        } else if (name == "Backspace") {
            game.menu_action(menu.type_backspace(), context);
        } else if (const auto typed = printable_char(key.text)) {
            game.menu_action(menu.type_char(*typed), context);
        }
        return;
    }
    // A key slot waiting on the controls screen takes the next key by name.
    if (menu.capture && menu.capture->second < 2) {
        if (name == "Escape") {
            send_menu_key(game, MenuKey::Escape, context);
        } else {
            game.menu_action(menu.bind_key(name), context);
        }
        return;
    }
    // A character the campaign's track search takes is typed there and is
    // no menu key; one it refuses (a leading space, off its pages) goes on.
    if (const auto typed = printable_char(key.text))
        if (menu.search_char(*typed)) return;
    if (name == "Backspace") {
        send_menu_key(game, MenuKey::Backspace, context);
    } else if (name == "Enter" || name == "Space") {
        send_menu_key(game, MenuKey::Enter, context);
    } else if (name == "Escape") {
        send_menu_key(game, MenuKey::Escape, context);
    } else if (const auto arrow = arrow_key(name)) {
        game.inputs.window.held_menu_key = *arrow;
        game.inputs.window.key_repeat_timer = client::input::MENU_REPEAT_FIRST_S;
        send_menu_key(game, *arrow, context);
    }
}

// The finish menu's key of a key pressed while it is up; none for keys it
// does not take. Left and Right belong to it only on a row that picks with them.
std::optional<MenuKey> finish_key_of(const Game& game, std::string_view name) {
    if (name == "Enter" || name == "Space") return MenuKey::Enter;
    if (name == "ArrowDown") return MenuKey::Down;
    if (name == "ArrowUp") return MenuKey::Up;
    if (name != "ArrowLeft" && name != "ArrowRight") return std::nullopt;
    if (!game.menus.finish_menu || !game.menus.finish_menu->picks_sideways()) return std::nullopt;
    return name == "ArrowLeft" ? MenuKey::Left : MenuKey::Right;
}

// The room's standings behind the tab screen, shown or in the results.
bool tab_screen_up(const Game& game) {
    return game.session && game.session->net && game.hud_records.standings &&
           (game.inputs.pad_keep.leaderboard_held || game.hud_records.room_results);
}

// PageDown, PageUp and the vertical arrows move through the tab screen.
bool tab_key(Game& game, std::string_view name, bool down) {
    if (name == "PageDown" || name == "PageUp") {
        if (down) game.turn_tab_page(name == "PageDown" ? 1 : -1);
        return true;
    }
    if (name == "ArrowDown" || name == "ArrowUp") {
        if (down) game.move_tab_pick(name == "ArrowDown" ? 1 : -1);
        return true;
    }
    return false;
}

void playing_key(Game& game, std::string_view name, bool down, kelvane_impl::engine::PluginContext& context) {
    if (down && game.finish_menu_up()) {
        if (const auto finish = finish_key_of(game, name)) {
            game.inputs.window.input_device = client::settings::InputKind::keyboard;
            game.finish_menu_key(*finish, context);
            return;
        }
    }
    const std::vector<Action> actions = game.inputs.input.key(game.settings, name, down);
    if (down && std::ranges::find(actions, Action::Chat) != actions.end() && !game.scenario) {
        game.inputs.window.chat_draft.emplace();
        game.inputs.input.take(Action::Chat);
    }
    if (tab_screen_up(game) && tab_key(game, name, down)) return;
    if (down && name == "F12") {
        // The debug shot: the game scene's own frame into the debug folder.
        game.capture_screenshot(context.graphics_context, "manual");
        return;
    }
    if (down && name == "PrintScreen") {
        // The frame is read back as the next one is drawn; without a window
        // there is none to take.
        if (kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer()) {
            renderer->capture_requested = true;
            game.screenshots.screenshot_wanted = true;
        }
        return;
    }
    game.after_key(actions, down);
}

// Text typed on a key the window cannot name (a letter the keyboard map
// has no key for) is typing and nothing else: the chat, a settings value or
// the track search take it; it is no key of play, of a menu or of a binding.
void unnamed_key_text(Game& game, const ev::KeyboardInput& key,
                      kelvane_impl::engine::PluginContext& context) {
    if (key.state != ev::ElementState::Pressed || key.text.empty()) return;
    if (game.inputs.window.chat_draft) {
        chat_key(game, {}, key);
        return;
    }
    const ::client::menu::Menu& menu = game.menus.menu;
    if (game.state == GameState::MainMenu && !(menu.capture && menu.capture->second < 2))
        main_menu_key(game, {}, key, context);
}

void keyboard(Game& game, const ev::KeyboardInput& key, kelvane_impl::engine::PluginContext& context) {
    const auto* code = std::get_if<ev::KeyCode>(&key.key);
    if (code == nullptr) {
        unnamed_key_text(game, key, context);
        return;
    }
    const std::string_view name = code->name;
    const bool down = key.state == ev::ElementState::Pressed;

    if (!down) {
        if (game.inputs.window.held_menu_key && repeating_key(name) == game.inputs.window.held_menu_key)
            game.inputs.window.held_menu_key.reset();
        game.inputs.input.key(game.settings, name, false);
    } else {
        game.inputs.window.input_device = client::settings::InputKind::keyboard;
    }
    if (game.inputs.window.chat_draft) {
        chat_key(game, name, key);
        return;
    }
    if (key.repeat) return;

    switch (game.state) {
        case GameState::Handshaking:
        case GameState::Loading:
            if (down && name == "Escape") game.leave(context.scenes);
            return;
        case GameState::MainMenu:
            if (down) main_menu_key(game, name, key, context);
            return;
        case GameState::Playing:
            if (down && name == "Escape" && client::app::tune_panel_shown(game)) {
                game.toggle_tune_panel(context);
                return;
            }
            playing_key(game, name, down, context);
            return;
    }
}

// A left press over a finish-menu line or, in the main menu, a menu line:
// the row there is chosen as Enter would. True when the press was the menu's.
bool pointer_pick(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (game.finish_line_at_pointer(context.user_interfaces)) {
        if (game.finish_point(context.user_interfaces, true)) game.finish_menu_key(MenuKey::Enter, context);
        return true;
    }
    if (game.state != GameState::MainMenu) return false;
    const auto line = game.menu_line_at_pointer(context.user_interfaces);
    if (!line) return false;
    if (game.menus.menu.point(game.menu_env(), *line)) game.menu_key(MenuKey::Enter, context);
    return true;
}

void close_requested(Game& game, kelvane_impl::engine::PluginContext& context) {
    if (auto saved = game.settings.save(); !saved)
        common::log::warn(EVENTS_LOG, "{}", saved.error().message);
    else
        client::settings::unsaved::written();
    game.leave(context.scenes);
    context.loop_controller.exit();
}

void window_event(Game& game, const ev::WindowEventKind& event,
                  kelvane_impl::engine::PluginContext& context) {
    std::visit(
        [&]<class E>(const E& e) {
            if constexpr (std::is_same_v<E, ev::Resized>) {
                game.inputs.window.screen_size = {static_cast<float>(e.width), static_cast<float>(e.height)};
                game.inputs.window.window_resized = true;
                client::app::place_tune_panel(game, context, game.inputs.window.screen_size);
            } else if constexpr (std::is_same_v<E, ev::CloseRequested>) {
                close_requested(game, context);
            } else if constexpr (std::is_same_v<E, ev::Focused>) {
                game.inputs.window.window_focused = e.focused;
                if (!e.focused) {
                    game.inputs.input.focus_lost();
                    game.inputs.window.held_menu_key.reset();
                }
            } else if constexpr (std::is_same_v<E, ev::CursorMoved>) {
                game.inputs.window.pointer_at = game.now;
                if (game.state != GameState::MainMenu && game.state != GameState::Playing) return;
                game.inputs.window.pointer = {static_cast<float>(e.position.x),
                                              static_cast<float>(e.position.y)};
                if (game.state == GameState::Playing) {
                    game.finish_point(context.user_interfaces, false);
                } else if (const auto line = game.menu_line_at_pointer(context.user_interfaces)) {
                    game.menus.menu.point(game.menu_env(), *line);
                }
            } else if constexpr (std::is_same_v<E, ev::MouseWheel>) {
                if (game.state != GameState::Playing) return;
                const float lines = std::visit(
                    []<class D>(const D& d) {
                        if constexpr (std::is_same_v<D, ev::LineDelta>)
                            return d.y;
                        else
                            return static_cast<float>(d.y / 40.0);
                    },
                    e.delta);
                if (client::app::scroll_tune_panel(game, context, lines)) return;
                if (game.inputs.pad_keep.leaderboard_held) {
                    game.turn_tab_page(lines < 0.0f ? 1 : -1);
                    return;
                }
                game.inputs.input.scroll += lines;
            } else if constexpr (std::is_same_v<E, ev::MouseInput>) {
                game.inputs.window.pointer_at = game.now;
                const bool down = e.state == ev::ElementState::Pressed;
                if (down && e.button == kelvane_ui::MouseButton::Left && pointer_pick(game, context)) return;
                // A press on the open panel is the panel's, not the camera's;
                // a release always lets go of a button held before it opened.
                if (game.state == GameState::Playing && !(down && client::app::tune_panel_shown(game))) {
                    game.inputs.input.mouse_button(down);
                    game.after_key({}, down);
                }
            } else if constexpr (std::is_same_v<E, ev::KeyboardInput>) {
                keyboard(game, e, context);
            }
        },
        event);
}

}  // namespace

void on_os_event(Game& game, const kelvane_impl::engine::OsEvent& event,
                 kelvane_impl::engine::PluginContext& context) {
    if (const auto* device = std::get_if<ev::Device>(&event.kind)) {
        if (const auto* motion = std::get_if<ev::MouseMotion>(&device->event);
            motion && game.inputs.input.mouse_buttons != 0) {
            game.inputs.input.drag.x += static_cast<float>(motion->delta.x);
            game.inputs.input.drag.y -= static_cast<float>(motion->delta.y);
        }
    } else if (const auto* window = std::get_if<ev::Window>(&event.kind)) {
        window_event(game, window->event, context);
    }
}

}  // namespace client::app
