#pragma once
// The window's events in the game: `input::on_os_event` on the game's
// records, with the game's own duties (the menus' keys and actions, the
// finish menu, the tuning panel, the shots, leaving) handed in as its steps.

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// Never fails: what it cannot use it ignores.
void on_os_event(Game& game, const kelvane_impl::engine::OsEvent& event,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
