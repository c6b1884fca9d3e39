#pragma once
// What the game keeps of the player's input between steps: the controls
// held, the pads' rumble, the pads themselves and what the pad handling
// keeps, and the window's pointer, device and typed text; and its hooks,
// each on the records it is handed:
//
//   inputs.rumble_pads(dt, playing, settings.vibration);          // every step
//   if (auto key = inputs.repeat_menu_key(in_main_menu, dt)) menu_key(*key);
//   const MenuPads pads = inputs.menu_pads(menus.menu, settings, dt);  // outside play
//   const PadsRead read = inputs.read_pads(settings, pickable);        // in play
//   for (MenuKey key : inputs.finish_pad_keys(finish_menu_up, dt)) finish_menu_key(key);
//   if (inputs.play_keys(this_run, session::view_of(session), hud_records, menus.tab_view, own_id, settings))
//       saving.changed(settings, menus.status_line, now);

#include <memory>
#include <optional>
#include <vector>

#include "client/hud/hud_records.hpp"
#include "client/input/game_pads.hpp"
#include "client/input/gamepads.hpp"
#include "client/input/input_state.hpp"
#include "client/input/rumble.hpp"
#include "client/input/session_links.hpp"
#include "client/input/window_input.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/menu/tab_view.hpp"
#include "client/session/session.hpp"
#include "client/settings/game_settings.hpp"
#include "game/wire/player_id.hpp"

namespace client::input {

// What the pads did to the menus in one step outside play.
struct MenuPads {
    // A pad or wheel binding the controls screen captured, to carry out.
    std::optional<::client::menu::MenuAction> bind;
    std::vector<::client::menu::MenuKey> keys;  // the menu keys pressed, in order
};

// What one step of play's pad reading saw.
struct PadsRead {
    bool button = false;  // a button moved
    bool in_use = false;  // a pad drove
};

struct InputRecords {
    InputState input;
    Rumble rumble;
    std::unique_ptr<Gamepads> gamepads;  // none when SDL's pad layer did not start
    PadKeep pad_keep;
    WindowInput window;  // the window, the pointer, the device in use and typed text

    // Once per step: the run's shaking to the pads that can shake.
    void rumble_pads(float dt, bool playing, float vibration);
    // The main menu's held arrow: the key its repeat gives this step, if
    // any. Outside the menu the held key is let go.
    std::optional<::client::menu::MenuKey> repeat_menu_key(bool in_main_menu, float dt);
    // Outside play: the pads' buttons and stick as menu keys, or, while the
    // controls screen waits for a pad or wheel binding in `menu`, the first
    // button or axis moved far enough captured.
    MenuPads menu_pads(::client::menu::Menu& menu, const settings::GameSettings& settings, float dt);
    // In play: the pads into the input state and their menu keys kept for
    // the finish menu. `leaderboard_pickable`: the leaderboard takes the
    // pads' up and down, so they toggle no chat.
    PadsRead read_pads(const settings::GameSettings& settings, bool leaderboard_pickable);
    // In play, the pads' menu keys for the finish menu, the stick's among
    // them, while it is up (`finish_menu_up`); dropped otherwise, the
    // stick's state left as it was.
    std::vector<::client::menu::MenuKey> finish_pad_keys(bool finish_menu_up, float dt);
    // In play, the D-pad moves the leaderboard's pick in `menus`, once per
    // push, while the leaderboard takes it and the finish menu is not up.
    // `room` is the session's room side, none without a session.
    void leaderboard_pick(::client::menu::MenuRecords& menus, const session::RoomSide* room,
                          const hud::HudRecords& hud_records, const settings::GameSettings& settings,
                          bool finish_menu_up);
    // The keys of play taken in the update: ChatShown, Mute and
    // AssistsPanel, each when pressed, in that order, on the session seen as
    // `session` and its run's records `this_run` (none without a session). True when the
    // settings changed (a driver muted or unmuted).
    bool play_keys(session::ThisRun* this_run, const client::session::SessionView& session,
                   hud::HudRecords& hud_records, const ::client::menu::TabView& tab_view,
                   std::optional<game::wire::PlayerId> own_id, settings::GameSettings& settings);
};

}  // namespace client::input
