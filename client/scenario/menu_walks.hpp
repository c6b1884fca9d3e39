#pragma once
// The menu walks of the scripted scenarios: the campaign start, the pause
// menu walk that sets Race against, and the room-menus walk that pauses in a
// room, leaves it, drives a track alone and comes back in. Each presses keys
// the menu's own navigation computes, through the same path the keyboard
// takes (the hands the game gives in `MenuWalk`); without a running
// scenario each returns at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/input/input_state.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/session/content_links.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/game_settings.hpp"

namespace client::scenario {

struct ScenarioRunner;

// What the menu walks read and move of the game: the running scenario (none
// without one), the menus, the session as it stands after each key (seen
// afresh each time it is asked), the settings, and the game's hands: the
// menu's view of the game, a key pressed
// and carried out as the keyboard's would be, the track left, and whether
// the app state is the main menu or play.
struct MenuWalk {
    ScenarioRunner* runner = nullptr;
    client::menu::MenuRecords& menus;
    std::function<client::session::SessionView()> session;
    const client::settings::GameSettings& settings;
    std::function<client::menu::MenuEnv()> env;
    std::function<void(client::menu::MenuKey)> press;
    std::function<void()> leave;
    std::function<bool()> at_menu;
    std::function<bool()> playing;
};

// The rows of the root menu, which the menu is brought back to first
// (its root cursor stays where it was).
std::vector<std::string> menu_root_shown(const MenuWalk& walk);

// The main menu's scripted walks, in the order the update runs them; true
// when the update is to draw nothing more for the scenario this step.
bool campaign_start_walk(const MenuWalk& walk);
void race_against_walk(const MenuWalk& walk);
// Once what the pause menu walk's keys asked was carried out: back in the
// race (`playing`), the front pick is set and the next one walks from the
// start.
void race_against_answered(ScenarioRunner* runner, const client::settings::GameSettings& settings, bool playing);
void room_menus_walk(const MenuWalk& walk);
// The main menu's walk this step: to the scenario's campaign track, else
// the room-menus walk once `settled` (no track just left, no drawn frame
// still to wait since play began); nothing without a scenario.
void main_menu_walk(const MenuWalk& walk, bool settled);

// What a finish in the room would show its finish menu from: the campaign
// list, the room's mode, the player's votes and the client's time.
struct RoomFinish {
    const std::vector<client::session::CampaignMap>& campaign;
    std::uint8_t room_mode;
    const client::menu::neighbours::VoteData& votes;
    double now;
};

// In play: the room-menus walk's pause of the race (Menu pressed in
// `input`) in the session seen as `s`, and the finish menu a finish in the
// room would show, recorded once.
void room_menus_pause(ScenarioRunner& runner, const client::session::SessionView& s,
                      client::input::InputState& input, const RoomFinish& finish);

}  // namespace client::scenario
