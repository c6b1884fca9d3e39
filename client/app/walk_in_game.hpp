#pragma once
// The records the scenarios' walks are handed, wired from the game: the
// room scenario's walk (scenario/room_walk.hpp) gets the runner, the walk's
// recording, the session, the app state, the harness's runs folder and the
// keys; the menu walks (scenario/menu_walks.hpp) get the menus, the session,
// the settings and the game's hands on the menu.
//
//   client::scenario::room_walk(client::app::walker(records), hooks.monotonic());  // walker: flows.hpp
//   client::scenario::room_menus_walk(client::app::menu_walk(records));

#include <filesystem>
#include <optional>

#include "client/app/flows.hpp"
#include "client/app/key_flows.hpp"
#include "client/scenario/menu_walks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/of_session.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// What the walk reads and moves of the game's records, valid while they
// stay; `playing`: the game's state is play.
client::scenario::Walker walker(std::optional<client::scenario::ScenarioRunner>& scenario,
                                client::session::SessionSeen session, bool playing,
                                const std::optional<std::filesystem::path>& room_runs,
                                client::input::InputState& input);
// What the menu walks read and move of the game's records, valid while
// they stay; their keys are taken as `menu_key` takes the keyboard's, and
// what those and a leave ask is carried out after the walk.
using MenuWalking = flows::Joined<MenuKeying, flows::Records<ScenarioSlot>>;
client::scenario::MenuWalk menu_walk(const MenuWalking& records);

}  // namespace client::app
