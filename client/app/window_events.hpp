#pragma once
// The window's events in the game: `input::on_os_event` on the game's
// records, with the game's own duties (the menus' keys and actions, the
// finish menu, the tuning panel, the shots, leaving) handed in as its
// steps, which ask for them (asked.hpp): `Game::on_os_event` carries them
// out after the event.

#include "client/app/key_flows.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// One event of the window: the keys to the menus, the finish menu and play,
// the tuning panel, the shots and the loop's end, over what the menus and
// the finish menu read.
using WindowEvents =
    flows::Joined<MenuSeeing, FinishSeeing, flows::Records<flows::HudRecords, ScenarioSlot, FrameRecords, Asked>>;
// Never fails: what it cannot use it ignores.
void on_os_event(const WindowEvents& records, const kelvane_impl::engine::OsEvent& event, Now now,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
