#pragma once
// The window's events in the game: `input::on_os_event` on the game's
// records, with the game's own duties (the menus' keys and actions, the
// finish menu, the tuning panel, the shots, leaving) handed in as its steps.

#include "client/app/key_flows.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// One event of the window: the keys to the menus, the finish menu and play,
// the tuning panel, the shots and the loop's end.
using WindowEvents = flows::Joined<FinishKeying, KeyAfter, flows::Records<Screenshots>>;
// Never fails: what it cannot use it ignores.
void on_os_event(const WindowEvents& records, const kelvane_impl::engine::OsEvent& event, Now now,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
