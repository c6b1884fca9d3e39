#pragma once
// The window's events on the input's records: the keys into the input
// state, the chat line being typed, the menu keys with their repeat, the
// pointer over the menus, the wheel and the mouse's drag, focus and size
// changes, and the close request. What an event makes the game above these
// folders do is handed in as its steps.
//
//   input::on_os_event(event, records, facts, steps);  // never fails: what it cannot use it ignores

#include <functional>
#include <optional>
#include <span>

#include <glm/vec2.hpp>

#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/session/room_side.hpp"
#include "client/settings/action.hpp"
#include "client/settings/game_settings.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::input {

// The records the window's events read and change.
struct WindowRecords {
    InputRecords& inputs;
    ::client::menu::MenuRecords& menus;
    hud::HudRecords& hud_records;  // the finish menu's page shown; F9 in play starts the award preview
    // The session's room side, none without a session: the room's chat goes
    // over its link, and the tab screen counts the room's drivers. An event
    // reads it before any step that may leave the track.
    session::RoomSide* room;
    const settings::GameSettings& settings;
    kelvane_impl::engine::UserInterfaceContainer& uis;
};

// Where the game stands as the event comes.
enum class Stage : std::uint8_t { MainMenu, Connecting, Playing };

struct WindowFacts {
    Stage stage = Stage::MainMenu;
    bool scripted = false;  // a scripted run plays: no chat line opens
    double now = 0.0;       // s, the client's running time
    std::uint8_t loading_cover = 0;  // drawn frames still to settle after play began
};

// The game's own duties an event takes.
struct WindowSteps {
    std::function<void()> leave;  // the track and its session left for the menu
    std::function<::client::menu::MenuEnv()> menu_env;
    std::function<void(::client::menu::MenuKey key)> menu_key;
    std::function<void(const ::client::menu::MenuAction& action)> menu_action;
    std::function<bool()> finish_menu_up;
    std::function<void(::client::menu::MenuKey key)> finish_menu_key;
    std::function<bool()> tune_panel_shown;
    std::function<void()> toggle_tune_panel;
    std::function<void(glm::vec2 screen_size)> place_tune_panel;
    std::function<bool(float lines)> scroll_tune_panel;  // true when the open panel took the scroll
    std::function<void()> debug_shot;                    // F12: the game scene's frame into the debug folder
    std::function<void()> screenshot;                    // PrintScreen: the player's shot of the next frame
    // A key of play nothing else took (`actions` its bindings), or a mouse button.
    std::function<void(std::span<const settings::Action> actions, bool pressed)> after_key;
    std::function<void()> end_loop;  // the engine's loop ends after this step
};

// One event of the window or the mouse.
void on_os_event(const kelvane_impl::engine::OsEvent& event, const WindowRecords& records,
                 const WindowFacts& facts, const WindowSteps& steps);

}  // namespace client::input
