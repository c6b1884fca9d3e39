#pragma once
// The window's events in the game: the keys into the input state, the chat
// line being typed, the menu keys with their repeat, the pointer, the wheel
// and the mouse's drag, focus and size changes, and the close request.

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/os_event.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// Never fails: what it cannot use it ignores.
void on_os_event(Game& game, const kelvane_impl::engine::OsEvent& event,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
