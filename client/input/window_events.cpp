#include "client/input/window_events.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "client/input/events.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/session_links.hpp"
#include "client/settings/unsaved.hpp"
#include "common/log.hpp"

namespace client::input {

namespace {

namespace ev = kelvane_impl::engine::os_event;
using settings::Action;

constexpr std::string_view EVENTS_LOG = "velarkin_client::input";

// One event's records, facts and steps together.
struct Event {
    const WindowRecords& r;
    const WindowFacts& facts;
    const WindowSteps& steps;
};

// Only the chat gets a key while a line is typed.
void chat_key(const Event& e, std::string_view name, const ev::KeyboardInput& key) {
    std::optional<std::string>& draft = e.r.inputs.window.chat_draft;
    std::string& line = *draft;
    if (key.state == ev::ElementState::Released) return;
    if (name == "Backspace") {
        pop_code_point(line);
        return;
    }
    if (key.repeat) return;
    if (name == "Enter") {
        const std::string text{trimmed(line)};
        draft.reset();
        if (!text.empty() && e.r.room && e.r.room->net) e.r.room->send_chat(text);
        return;
    }
    if (name == "Escape") {
        draft.reset();
        return;
    }
    if (const auto typed = printable_prefix(key.text); typed && line.size() < CHAT_LIMIT) line += *typed;
}

void send_menu_key(const Event& e, MenuKey key) {
    e.r.inputs.window.keyboard_menu = true;
    e.steps.menu_key(key);
    e.r.inputs.window.keyboard_menu = false;
}

void main_menu_key(const Event& e, std::string_view name, const ev::KeyboardInput& key) {
    // Under the loading text the menu takes nothing, typing included.
    if (menu::menu_ignores_keys(true, e.r.hud_records, e.facts.loading_cover)) return;
    ::client::menu::Menu& menu = e.r.menus.menu;
    // Typing a value into a settings row: characters and Backspace edit the
    // text, Enter keeps it, Escape puts the old value back.
    if (menu.typing) {
        if (name == "Enter" || name == "Escape") {
            send_menu_key(e, name == "Enter" ? MenuKey::Enter : MenuKey::Escape);
        } else if (name == "Backspace") {
            e.steps.menu_action(menu.type_backspace());
        } else if (const auto typed = printable_char(key.text)) {
            e.steps.menu_action(menu.type_char(*typed));
        }
        return;
    }
    // A key slot waiting on the controls screen takes the next key by name.
    if (menu.capture && menu.capture->second < 2) {
        if (name == "Escape") {
            send_menu_key(e, MenuKey::Escape);
        } else {
            e.steps.menu_action(menu.bind_key(name));
        }
        return;
    }
    // A character the campaign's track search takes is typed there and is
    // no menu key; one it refuses (a leading space, off its pages) goes on.
    if (const auto typed = printable_char(key.text))
        if (menu.search_char(*typed)) return;
    if (name == "Backspace") {
        send_menu_key(e, MenuKey::Backspace);
    } else if (name == "Enter" || name == "Space") {
        send_menu_key(e, MenuKey::Enter);
    } else if (name == "Escape") {
        send_menu_key(e, MenuKey::Escape);
    } else if (const auto arrow = arrow_key(name)) {
        e.r.inputs.window.held_menu_key = *arrow;
        e.r.inputs.window.key_repeat_timer = MENU_REPEAT_FIRST_S;
        send_menu_key(e, *arrow);
    }
}

// The finish menu's key of a key pressed while it is up; none for keys it
// does not take. Left and Right belong to it only on a row that picks with them.
std::optional<MenuKey> finish_key_of(const Event& e, std::string_view name) {
    if (name == "Enter" || name == "Space") return MenuKey::Enter;
    if (name == "ArrowDown") return MenuKey::Down;
    if (name == "ArrowUp") return MenuKey::Up;
    if (name != "ArrowLeft" && name != "ArrowRight") return std::nullopt;
    const auto& finish_menu = e.r.menus.finish_menu;
    if (!finish_menu || !finish_menu->picks_sideways()) return std::nullopt;
    return name == "ArrowLeft" ? MenuKey::Left : MenuKey::Right;
}

// The room's standings behind the tab screen, shown or in the results.
bool tab_screen_up(const Event& e) {
    return e.r.room && e.r.room->net && e.r.hud_records.standings &&
           (e.r.inputs.pad_keep.leaderboard_held || e.r.hud_records.room_results);
}

void tab_page(const Event& e, std::int32_t amount) {
    menu::turn_tab_page(e.r.menus, amount, e.r.room, e.r.hud_records, e.r.inputs, e.r.settings);
}

// PageDown, PageUp and the vertical arrows move through the tab screen.
bool tab_key(const Event& e, std::string_view name, bool down) {
    if (name == "PageDown" || name == "PageUp") {
        if (down) tab_page(e, name == "PageDown" ? 1 : -1);
        return true;
    }
    if (name == "ArrowDown" || name == "ArrowUp") {
        if (down)
            menu::move_tab_pick(e.r.menus, name == "ArrowDown" ? 1 : -1, e.r.room, e.r.hud_records,
                                e.r.inputs, e.r.settings);
        return true;
    }
    return false;
}

void playing_key(const Event& e, std::string_view name, bool down) {
    InputRecords& inputs = e.r.inputs;
    if (down && e.steps.finish_menu_up()) {
        if (const auto finish = finish_key_of(e, name)) {
            inputs.window.input_device = settings::InputKind::keyboard;
            e.steps.finish_menu_key(*finish);
            return;
        }
    }
    const std::vector<Action> actions = inputs.input.key(e.r.settings, name, down);
    if (down && std::ranges::find(actions, Action::Chat) != actions.end() && !e.facts.scripted) {
        inputs.window.chat_draft.emplace();
        inputs.input.take(Action::Chat);
    }
    if (tab_screen_up(e) && tab_key(e, name, down)) return;
    if (down && name == "F9") {
        e.r.hud_records.start_preview(e.facts.now);
        return;
    }
    if (down && name == "F12") {
        e.steps.debug_shot();
        return;
    }
    if (down && name == "PrintScreen") {
        e.steps.screenshot();
        return;
    }
    e.steps.after_key(actions, down);
}

// Text typed on a key the window cannot name (a letter the keyboard map
// has no key for) is typing and nothing else: the chat, a settings value or
// the track search take it; it is no key of play, of a menu or of a binding.
void unnamed_key_text(const Event& e, const ev::KeyboardInput& key) {
    if (key.state != ev::ElementState::Pressed || key.text.empty()) return;
    if (e.r.inputs.window.chat_draft) {
        chat_key(e, {}, key);
        return;
    }
    const ::client::menu::Menu& menu = e.r.menus.menu;
    if (e.facts.stage == Stage::MainMenu && !(menu.capture && menu.capture->second < 2))
        main_menu_key(e, {}, key);
}

void keyboard(const Event& e, const ev::KeyboardInput& key) {
    const auto* code = std::get_if<ev::KeyCode>(&key.key);
    if (code == nullptr) {
        unnamed_key_text(e, key);
        return;
    }
    InputRecords& inputs = e.r.inputs;
    const std::string_view name = code->name;
    const bool down = key.state == ev::ElementState::Pressed;

    if (!down) {
        if (inputs.window.held_menu_key && repeating_key(name) == inputs.window.held_menu_key)
            inputs.window.held_menu_key.reset();
        inputs.input.key(e.r.settings, name, false);
    } else {
        inputs.window.input_device = settings::InputKind::keyboard;
    }
    if (inputs.window.chat_draft) {
        chat_key(e, name, key);
        return;
    }
    if (key.repeat) return;

    switch (e.facts.stage) {
        case Stage::Connecting:
            if (down && name == "Escape") e.steps.leave();
            return;
        case Stage::MainMenu:
            if (down) main_menu_key(e, name, key);
            return;
        case Stage::Playing:
            if (down && name == "Escape" && e.steps.tune_panel_shown()) {
                e.steps.toggle_tune_panel();
                return;
            }
            playing_key(e, name, down);
            return;
    }
}

std::optional<std::uint32_t> menu_line(const Event& e) {
    return menu::menu_line_at_pointer(e.r.hud_records, e.r.uis, e.r.inputs,
                                      e.r.menus.menu.look(e.steps.menu_env()).text);
}

// A left press over a finish-menu line or, in the main menu, a menu line:
// the row there is chosen as Enter would. True when the press was the menu's.
bool pointer_pick(const Event& e) {
    const bool finish_up = e.steps.finish_menu_up();
    if (menu::finish_line_at_pointer(e.r.menus, e.r.hud_records, e.r.uis, e.r.inputs, finish_up)) {
        if (menu::finish_point(e.r.menus, e.r.hud_records, e.r.uis, e.r.inputs, finish_up, true))
            e.steps.finish_menu_key(MenuKey::Enter);
        return true;
    }
    if (e.facts.stage != Stage::MainMenu) return false;
    const auto line = menu_line(e);
    if (!line) return false;
    if (e.r.menus.menu.point(e.steps.menu_env(), *line)) e.steps.menu_key(MenuKey::Enter);
    return true;
}

void close_requested(const Event& e) {
    if (auto saved = e.r.settings.save(); !saved)
        common::log::warn(EVENTS_LOG, "{}", saved.error().message);
    else
        settings::unsaved::written();
    e.steps.leave();
    e.steps.end_loop();
}

void window_event(const Event& e, const ev::WindowEventKind& event) {
    InputRecords& inputs = e.r.inputs;
    std::visit(
        [&]<class E>(const E& w) {
            if constexpr (std::is_same_v<E, ev::Resized>) {
                inputs.window.screen_size = {static_cast<float>(w.width), static_cast<float>(w.height)};
                inputs.window.window_resized = true;
                e.steps.place_tune_panel(inputs.window.screen_size);
            } else if constexpr (std::is_same_v<E, ev::CloseRequested>) {
                close_requested(e);
            } else if constexpr (std::is_same_v<E, ev::Focused>) {
                inputs.window.window_focused = w.focused;
                if (!w.focused) {
                    inputs.input.focus_lost();
                    inputs.window.held_menu_key.reset();
                }
            } else if constexpr (std::is_same_v<E, ev::CursorMoved>) {
                inputs.window.pointer_at = e.facts.now;
                if (e.facts.stage == Stage::Connecting) return;
                inputs.window.pointer = {static_cast<float>(w.position.x), static_cast<float>(w.position.y)};
                if (e.facts.stage == Stage::Playing) {
                    menu::finish_point(e.r.menus, e.r.hud_records, e.r.uis, inputs, e.steps.finish_menu_up(),
                                       false);
                } else if (const auto line = menu_line(e)) {
                    e.r.menus.menu.point(e.steps.menu_env(), *line);
                }
            } else if constexpr (std::is_same_v<E, ev::MouseWheel>) {
                if (e.facts.stage != Stage::Playing) return;
                const float lines = std::visit(
                    []<class D>(const D& d) {
                        if constexpr (std::is_same_v<D, ev::LineDelta>)
                            return d.y;
                        else
                            return static_cast<float>(d.y / 40.0);
                    },
                    w.delta);
                if (e.steps.scroll_tune_panel(lines)) return;
                if (inputs.pad_keep.leaderboard_held) {
                    tab_page(e, lines < 0.0f ? 1 : -1);
                    return;
                }
                inputs.input.scroll += lines;
            } else if constexpr (std::is_same_v<E, ev::MouseInput>) {
                inputs.window.pointer_at = e.facts.now;
                const bool down = w.state == ev::ElementState::Pressed;
                if (down && w.button == kelvane_ui::MouseButton::Left && pointer_pick(e)) return;
                // A press on the open panel is the panel's, not the camera's;
                // a release always lets go of a button held before it opened.
                if (e.facts.stage == Stage::Playing && !(down && e.steps.tune_panel_shown())) {
                    inputs.input.mouse_button(down);
                    e.steps.after_key({}, down);
                }
            } else if constexpr (std::is_same_v<E, ev::KeyboardInput>) {
                keyboard(e, w);
            }
        },
        event);
}

}  // namespace

void on_os_event(const kelvane_impl::engine::OsEvent& event, const WindowRecords& records,
                 const WindowFacts& facts, const WindowSteps& steps) {
    const Event e{records, facts, steps};
    if (const auto* device = std::get_if<ev::Device>(&event.kind)) {
        if (const auto* motion = std::get_if<ev::MouseMotion>(&device->event);
            motion && records.inputs.input.mouse_buttons != 0) {
            records.inputs.input.drag.x += static_cast<float>(motion->delta.x);
            records.inputs.input.drag.y -= static_cast<float>(motion->delta.y);
        }
    } else if (const auto* window = std::get_if<ev::Window>(&event.kind)) {
        window_event(e, window->event);
    }
}

}  // namespace client::input
