#pragma once
// What the window and the player's hands left behind between events: the
// window's size and focus, the pointer, the device last in use, the chat
// line being typed and the held menu key's repeat. The window's events
// (app/window_events.cpp) and the pads write it; the update step's upkeep,
// the menus and the HUD read it.

#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "client/menu/menu.hpp"
#include "client/settings/game_settings.hpp"

namespace client::input {

struct WindowInput {
    glm::vec2 screen_size{0.0f};  // px
    bool window_focused = true;
    bool window_resized = false;
    glm::vec2 pointer{0.0f};        // px in the window
    double pointer_at = 0.0;        // s of `now`, the last pointer activity
    bool pointer_shown = true;      // the pointer's visibility last given to the window
    float shift_hint_timer = 0.0f;  // s at the engine's limit in first gear
    client::settings::InputKind input_device = client::settings::InputKind::keyboard;
    std::optional<std::string> chat_draft;  // the chat line being typed
    bool keyboard_menu = false;             // the menu key being handled came from the keyboard
    std::optional<client::menu::MenuKey> held_menu_key;
    float key_repeat_timer = 0.0f;  // s
};

}  // namespace client::input
